/*
 * Wraps POSIX calls behind file_system, returning descriptors and bools with errno set instead of
 * throwing; real() hands out one process-wide instance. Reads and writes retry on EINTR, and the
 * rename family offers replace, no-replace and exchange forms through renameat2 where it is
 * defined. Free helpers split paths on the last slash.
 */
#include "mailbox/io/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvane {

// The message is the action, a space, then describe_error's text, e.g. open, then /a: and the
// strerror text for ENOENT.
io_error::io_error(const std::string& action, const std::string& path, int err)
    : std::runtime_error(action + " " + describe_error(path, err)), path_(path), err_(err) {}

std::string describe_error(const std::string& path, int err) { return path + ": " + std::strerror(err); }

file_system& file_system::real() {
  static file_system instance;
  return instance;
}

int file_system::open_read(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

int file_system::create_new(const std::string& path, int mode) {
  // O_EXCL makes the open fail with EEXIST when anything, a symlink included, already has the
  // name; mode is still reduced by the umask.
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

ssize_t file_system::read(int fd, void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t file_system::write(int fd, const void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::write(fd, buffer, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool file_system::write_all(int fd, const void* buffer, size_t count, size_t* written) {
  const char* p = static_cast<const char*>(buffer);
  size_t done = 0;
  bool ok = true;
  while (done < count) {
    const ssize_t n = write(fd, p + done, count - done);
    if (n <= 0) {
      // A zero-byte write would loop forever, so it is reported as EIO.
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // written gets the bytes done even on failure, e.g. 6 of 10 when the second write fails.
  if (written != nullptr) *written = done;
  return ok;
}

bool file_system::sync(int fd) { return ::fsync(fd) == 0; }

// Only starts writeback of the range without waiting or reporting errors; it promises no
// durability and does nothing off Linux.
void file_system::start_writeback(int fd, std::uint64_t offset, std::uint64_t length) {
#if defined(__linux__)
  ::sync_file_range(fd, static_cast<off64_t>(offset), static_cast<off64_t>(length), SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

std::int64_t file_system::seek(int fd, std::int64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}

bool file_system::close(int fd) { return ::close(fd) == 0; }

bool file_system::rename_noreplace(const std::string& from, const std::string& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system lacks RENAME_NOREPLACE and ENOSYS that the kernel lacks
  // renameat2; both fall through to the link fallback, any other error is final.
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without RENAME_NOREPLACE: a hard link fails when the target
  // exists, then the old name is dropped.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  // Between link and unlink both names exist; if unlink fails the new name is dropped and the
  // unlink error is restored in errno.
  if (::unlink(from.c_str()) != 0) {
    const int err = errno;
    ::unlink(to.c_str());
    errno = err;
    return false;
  }
  return true;
}

bool file_system::rename_exchange(const std::string& a, const std::string& b) {
#ifdef SYS_renameat2
  // Swaps both names in one step, so both must already exist.
  return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  errno = ENOSYS;
  return false;
#endif
}

bool file_system::rename_replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool file_system::link_noreplace(const std::string& from, const std::string& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

bool file_system::remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool file_system::remove_dir(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool file_system::make_dir(const std::string& path, int mode) { return ::mkdir(path.c_str(), mode) == 0; }

bool file_system::make_dirs(const std::string& path, int mode) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  // Creates each slash-separated prefix in turn, e.g. a/b gives mkdir a then mkdir a/b; a leading
  // slash yields an empty prefix that is skipped.
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    partial = path.substr(0, next);
    // EEXIST is accepted even when the name is not a directory, hence the final is_dir check.
    if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  return is_dir(path);
}

bool file_system::stat(const std::string& path, file_info& out, bool follow_links) {
  // Reset first, so a failed call leaves a default-built file_info.
  out = file_info{};
  struct stat st;
  const int rc = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return false;
  out.exists = true;
  out.is_file = S_ISREG(st.st_mode);
  out.is_dir = S_ISDIR(st.st_mode);
  out.is_link = S_ISLNK(st.st_mode);
  out.size = static_cast<std::uint64_t>(st.st_size);
  // Nanoseconds, e.g. 2 s plus 5 ns gives 2000000005.
  out.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  out.owner = static_cast<std::uint32_t>(st.st_uid);
  out.group = static_cast<std::uint32_t>(st.st_gid);
  out.links = static_cast<std::uint64_t>(st.st_nlink);
  return true;
}

bool file_system::resolve_links(const std::string& path, std::string& out) {
  // With a null buffer realpath mallocs the result, hence free; it fails when any component is
  // missing.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

std::uint32_t file_system::user_id() { return static_cast<std::uint32_t>(::geteuid()); }

bool file_system::list_dir(const std::string& path, std::vector<dir_entry>& out) {
  out.clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  std::string base = path;
  if (!base.empty() && base.back() != '/') base += '/';
  while (struct dirent* e = ::readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    dir_entry entry;
    entry.name = e->d_name;
    unsigned char type = e->d_type;
    // Some file systems leave d_type unknown; lstat fills it in, mapping anything neither
    // directory nor link to a regular file, and if lstat fails both flags stay false.
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat((base + entry.name).c_str(), &st) == 0) {
        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
    }
    entry.is_dir = type == DT_DIR;
    // Links are never followed, so a link to a directory has is_link set and is_dir clear.
    entry.is_link = type == DT_LNK;
    out.push_back(std::move(entry));
  }
  ::closedir(dir);
  return true;
}

bool file_system::sync_dir(const std::string& dir) {
  // Empty means the current directory, matching directory_part of a bare name.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool file_system::set_mode(const std::string& path, int mode) { return ::chmod(path.c_str(), mode) == 0; }

bool file_system::set_owner(const std::string& path, std::uint32_t owner, std::uint32_t group) {
  return ::lchown(path.c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
}

bool file_system::set_mtime(int fd, std::int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = 0;
  return ::futimens(fd, times) == 0;
}

bool file_system::is_file(const std::string& path) {
  file_info info;
  return stat(path, info) && info.is_file;
}

bool file_system::is_dir(const std::string& path) {
  file_info info;
  return stat(path, info) && info.is_dir;
}

bool file_system::exists(const std::string& path) {
  file_info info;
  // lstat, so a dangling link still counts as existing.
  return stat(path, info, false);
}

std::string directory_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  // Keeps the trailing slash: a/b gives a/, b gives an empty string.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string file_name_part(const std::string& path) {
  const size_t slash = path.rfind('/');
  // a/b gives b; a/ gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool file_system::read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  const int fd = open_read(path);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // errno is saved across close; out keeps what was read before the failure.
    if (n < 0) {
      const int err = errno;
      close(fd);
      errno = err;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return true;
}

}  // namespace quorvane
