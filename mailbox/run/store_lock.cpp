#include "mailbox/run/store_lock.h"

#include "mailbox/run/store_root.h"
#include "mailbox/run/printable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace quorvane {

namespace {

// Names in the lock file come from another process (or a hand): no byte of
// theirs may steer the terminal or split a line.
std::string holder_text(const std::string& text) { return printable(std::string_view(text).substr(0, 200)); }

const char* kind_word(lock_kind kind) { return kind == lock_kind::exclusive ? "exclusive" : "shared"; }

// flock without waiting; false with errno (EWOULDBLOCK: another holder).
bool lock_now(int fd, int operation) {
  while (::flock(fd, operation | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

// Opens the lock file, creating it when missing. Locking is advisory
// between our own programs, so the open goes straight to the system; the
// creation goes through the file layer like every file we make. `writable`
// is false when only a read-only descriptor could be had (a reading run on
// someone else's store).
int open_lock_file(file_system& fs, const std::string& path, lock_kind kind, bool& writable, int& err) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    writable = true;
    // O_NONBLOCK: a planted FIFO must not hang the open.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES && kind == lock_kind::shared) {
      writable = false;
      fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
      ::close(fd);
      err = EINVAL;
      return -1;
    }
    if (errno != ENOENT) {
      err = errno;
      return -1;
    }
    // Made empty, then opened like any existing lock file.
    fd = fs.create_new(path, 0644);
    if (fd >= 0) {
      fs.close(fd);
      continue;
    }
    if (errno != EEXIST) {
      err = errno;
      return -1;
    }
  }
  err = EAGAIN;
  return -1;
}

// Whether the name still leads to the file locked: the last holder may have
// removed it between our open and our lock.
bool still_named(file_system& fs, int fd, const std::string& path) {
  struct stat st {};
  file_info info;
  return ::fstat(fd, &st) == 0 && fs.stat(path, info, false) && info.is_file &&
         info.device == static_cast<std::uint64_t>(st.st_dev) && info.inode == static_cast<std::uint64_t>(st.st_ino);
}

// Writes this run's line: the only one when it is alone, else added to
// the readers' lines (O_APPEND keeps two readers' lines apart).
bool write_holder(int fd, const std::string& record, bool alone) {
  const auto size = static_cast<ssize_t>(record.size());
  if (alone) return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, record.data(), record.size(), 0) == size;
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_APPEND) == 0 && ::write(fd, record.data(), record.size()) == size;
}

std::string refusal_text(const std::vector<lock_holder>& holders) {
  bool changing = false;
  std::string who;
  for (const lock_holder& h : holders) {
    changing = changing || h.kind == lock_kind::exclusive;
    who += (who.empty() ? "" : "; ") + ("process " + std::to_string(h.pid) + ", " + h.command);
  }
  return std::string("another Quorvane run is ") +
         (holders.empty() ? "using"
          : changing      ? "changing"
                          : "reading") +
         " this store" + (who.empty() ? "" : " (" + who + ")");
}

}  // namespace

std::vector<lock_holder> parse_lock_holders(const std::string& text) {
  std::vector<lock_holder> out;
  std::size_t start = 0;
  while (start < text.size() && out.size() < 8) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // "<pid> <exclusive|shared> <command>"
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos) continue;
    char* stop = nullptr;
    const long pid = std::strtol(line.c_str(), &stop, 10);
    if (stop != line.c_str() + a || !alive(pid)) continue;
    const std::string word = line.substr(a + 1, b - a - 1);
    if (word != "exclusive" && word != "shared") continue;
    bool seen = false;
    for (const lock_holder& h : out) seen = seen || h.pid == pid;
    if (seen) continue;
    out.push_back(
        {pid, word == "exclusive" ? lock_kind::exclusive : lock_kind::shared, holder_text(line.substr(b + 1))});
  }
  return out;
}

store_lock::store_lock(store_lock&& other) noexcept { *this = std::move(other); }

store_lock& store_lock::operator=(store_lock&& other) noexcept {
  if (this == &other) return *this;
  release();
  fs_ = other.fs_;
  path_ = std::move(other.path_);
  fd_ = other.fd_;
  kind_ = other.kind_;
  granted_ = other.granted_;
  busy_ = other.busy_;
  shared_with_others_ = other.shared_with_others_;
  holders_ = std::move(other.holders_);
  refusal_ = std::move(other.refusal_);
  other.fd_ = -1;
  other.granted_ = false;
  return *this;
}

store_lock store_lock::try_take(file_system& fs, const std::string& directory, lock_kind kind,
                                const std::string& command, const std::string& name) {
  store_lock out;
  out.fs_ = &fs;
  out.kind_ = kind;
  // Without a directory the lock would land wherever the process stands.
  if (directory.empty()) {
    out.refusal_ = "Cannot lock a store without a directory";
    return out;
  }
  // One lock per store however it was reached: a subfolder's directory or
  // a link to one takes the lock of the store it lies in.
  out.path_ = store_top_directory(fs, directory) + "/" + name;
  const std::string record =
      std::to_string(static_cast<long>(::getpid())) + " " + kind_word(kind) + " " + holder_text(command) + "\n";

  for (int attempt = 0; attempt < 20; ++attempt) {
    bool writable = true;
    int err = 0;
    const int fd = open_lock_file(fs, out.path_, kind, writable, err);
    if (fd < 0) {
      // A reader of a store it may not write to goes on unlocked: no run of
      // this user can change that store either.
      if (kind == lock_kind::shared && (err == EACCES || err == EPERM || err == EROFS)) {
        out.granted_ = true;
        return out;
      }
      out.refusal_ =
          err == EINVAL ? out.path_ + " is not a regular file" : "Cannot open " + describe_error(out.path_, err);
      return out;
    }
    // A reader that finds itself alone writes the holder list afresh;
    // otherwise it adds its line to the readers already there.
    const bool alone = (kind == lock_kind::exclusive || writable) && lock_now(fd, LOCK_EX);
    if (!alone && (kind == lock_kind::exclusive || !lock_now(fd, LOCK_SH))) {
      const int lock_err = errno;
      ::close(fd);
      if (lock_err != EWOULDBLOCK) {
        out.refusal_ = "Cannot lock " + describe_error(out.path_, lock_err);
        return out;
      }
      std::string text;
      fs.read_whole_file(out.path_, text);
      out.busy_ = true;
      out.holders_ = parse_lock_holders(text);
      out.refusal_ = refusal_text(out.holders_);
      return out;
    }
    if (!still_named(fs, fd, out.path_)) {
      ::close(fd);
      continue;
    }
    // The holder list is a courtesy to the runs that wait: a failed write
    // leaves the lock held all the same.
    if (writable) write_holder(fd, record, alone);
    // The system lets go of the exclusive lock before it grants the shared
    // one; a writer that got in between has the store.
    if (alone && kind == lock_kind::shared && !lock_now(fd, LOCK_SH)) {
      ::close(fd);
      continue;
    }
    out.fd_ = fd;
    out.granted_ = true;
    out.shared_with_others_ = writable && !alone;
    return out;
  }
  out.busy_ = true;
  out.refusal_ = refusal_text({});
  return out;
}

store_lock store_lock::take(file_system& fs, const std::string& directory, lock_kind kind, const std::string& command,
                            std::chrono::milliseconds wait,
                            const std::function<bool(const store_lock& refused)>& keep_waiting,
                            const std::string& name) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    store_lock attempt = try_take(fs, directory, kind, command, name);
    if (attempt.granted() || !attempt.busy() || std::chrono::steady_clock::now() >= until) return attempt;
    if (keep_waiting && !keep_waiting(attempt)) return attempt;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool store_lock::shared_now() const {
  if (fd_ < 0 || kind_ == lock_kind::exclusive) return false;
  // Alone, the lock becomes exclusive and goes back to shared. Otherwise
  // the system may have dropped ours while it refused: it is taken again,
  // waiting out another holder that asks the same at this instant (it
  // holds the lock exclusively only for that moment).
  const bool alone = lock_now(fd_, LOCK_EX);
  while (::flock(fd_, LOCK_SH) != 0 && errno == EINTR) {
  }
  return !alone;
}

void store_lock::release() {
  if (fd_ < 0) return;
  // The last holder removes the file, so that the store looks as it did.
  // A run that opened it meanwhile finds the name gone once it has the lock
  // and starts over.
  if (kind_ == lock_kind::exclusive || lock_now(fd_, LOCK_EX)) fs_->remove_file(path_);
  ::close(fd_);
  fd_ = -1;
  granted_ = false;
}

}  // namespace quorvane
