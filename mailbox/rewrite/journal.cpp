#include "mailbox/rewrite/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <set>

namespace quorvane {

namespace {

constexpr const char* journal_name = "kept-originals";
// The first line of the journal; since version 2 it carries the next number
// to give: "# quorvane kept originals 2 next 17".
constexpr const char* journal_header = "# quorvane kept originals ";
constexpr int journal_version = 3;

std::string escape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\' || i + 1 == field.size()) {
      out += field[i];
      continue;
    }
    const char c = field[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(unescape(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

bool parse_number(const std::string& text, long long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

bool parse_unsigned(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

const char* state_name(rewrite_state s) {
  return s == rewrite_state::started ? "started" : s == rewrite_state::interrupted ? "interrupted" : "done";
}

// Since version 3 an entry's line is followed by one more, which earlier
// versions read as a comment and so keep the entry they know:
// "#+", id, store device, store inode, state, pid, partial file.
constexpr const char* more_prefix = "#+\t";

// A split's files follow as one more line each, which earlier versions
// read as comments: "#m", id, source device, source inode, size, mtime,
// device, inode, path.
constexpr const char* made_prefix = "#m\t";

std::string format_made(const kept_original& e) {
  std::string out;
  for (const made_file& m : e.made)
    out += made_prefix + std::to_string(e.id) + '\t' + std::to_string(e.source_device) + '\t' +
           std::to_string(e.source_inode) + '\t' + std::to_string(m.size) + '\t' + std::to_string(m.mtime_ns) + '\t' +
           std::to_string(m.device) + '\t' + std::to_string(m.inode) + '\t' + escape(m.path) + '\n';
  return out;
}

// Reads a "#m" line into the entry it follows; false when it is not one.
bool parse_made(const std::string& line, kept_original& e) {
  const std::vector<std::string> f = split_tabs(line.substr(3));
  std::uint64_t id = 0;
  long long mtime = 0;
  made_file m;
  if (f.size() != 8 || !parse_unsigned(f[0], id) || id != e.id || !parse_unsigned(f[1], e.source_device) ||
      !parse_unsigned(f[2], e.source_inode) || !parse_unsigned(f[3], m.size) || !parse_number(f[4], mtime) ||
      !parse_unsigned(f[5], m.device) || !parse_unsigned(f[6], m.inode) || f[7].empty())
    return false;
  m.mtime_ns = mtime;
  m.path = f[7];
  e.made.push_back(std::move(m));
  return true;
}

// id, time, tag, size, mtime, device, inode, owner, origin, store, folder, folder file, copy
std::string format_line(const kept_original& e) {
  return std::to_string(e.id) + '\t' + std::to_string(static_cast<long long>(e.time)) + '\t' + escape(e.tag) + '\t' +
         std::to_string(e.size) + '\t' + std::to_string(e.mtime_ns) + '\t' + std::to_string(e.device) + '\t' +
         std::to_string(e.inode) + '\t' + std::to_string(e.owner) + '\t' + (e.found_by_name ? "found" : "kept") + '\t' +
         escape(e.store) + '\t' + escape(e.folder) + '\t' + escape(e.folder_file) + '\t' + escape(e.copy) + '\n' +
         more_prefix + std::to_string(e.id) + '\t' + std::to_string(e.store_device) + '\t' +
         std::to_string(e.store_inode) + '\t' + state_name(e.state) + '\t' +
         std::to_string(static_cast<long long>(e.pid)) + '\t' + escape(e.partial) + '\n';
}

// Reads a "#+" line into the entry it follows; false when it is not one.
bool parse_more(const std::string& line, kept_original& e) {
  const std::vector<std::string> f = split_tabs(line.substr(3));
  std::uint64_t id = 0;
  long long pid = 0;
  if (f.size() != 6 || !parse_unsigned(f[0], id) || id != e.id || !parse_unsigned(f[1], e.store_device) ||
      !parse_unsigned(f[2], e.store_inode) || !parse_number(f[4], pid))
    return false;
  e.state = f[3] == "started"       ? rewrite_state::started
            : f[3] == "interrupted" ? rewrite_state::interrupted
                                    : rewrite_state::done;
  e.pid = pid;
  e.partial = f[5];
  return true;
}

// Lines of version 1 have eight fields and no number or identity; they are
// read (and numbered) so that nothing an earlier version kept is lost.
bool parse_line(const std::string& line, kept_original& e) {
  const std::vector<std::string> f = split_tabs(line);
  long long time = 0, size = 0, mtime = 0;
  if (f.size() == 8) {
    if (!parse_number(f[0], time) || !parse_number(f[2], size) || !parse_number(f[3], mtime) || size < 0) return false;
    e.id = 0;
    e.time = static_cast<std::time_t>(time);
    e.tag = f[1];
    e.size = static_cast<std::uint64_t>(size);
    e.mtime_ns = mtime;
    e.store = f[4];
    e.folder = f[5];
    e.folder_file = f[6];
    e.copy = f[7];
  } else if (f.size() == 13) {
    std::uint64_t id = 0, device = 0, inode = 0, owner = 0;
    if (!parse_unsigned(f[0], id) || id == 0 || !parse_number(f[1], time) || !parse_number(f[3], size) || size < 0 ||
        !parse_number(f[4], mtime) || !parse_unsigned(f[5], device) || !parse_unsigned(f[6], inode) ||
        !parse_unsigned(f[7], owner) || owner > 0xffffffffu)
      return false;
    e.id = id;
    e.time = static_cast<std::time_t>(time);
    e.tag = f[2];
    e.size = static_cast<std::uint64_t>(size);
    e.mtime_ns = mtime;
    e.device = device;
    e.inode = inode;
    e.owner = static_cast<std::uint32_t>(owner);
    e.found_by_name = f[8] == "found";
    e.store = f[9];
    e.folder = f[10];
    e.folder_file = f[11];
    e.copy = f[12];
  } else {
    return false;
  }
  return !e.copy.empty() && !e.folder_file.empty();
}

}  // namespace

void take_identity(kept_original& e, const file_info& info) {
  e.size = info.size;
  e.mtime_ns = info.mtime_ns;
  e.device = info.device;
  e.inode = info.inode;
  e.owner = info.owner;
}

bool is_recorded_file(const kept_original& e, const file_info& info) {
  if (!info.exists || info.is_link || !info.is_file || info.size != e.size) return false;
  if (e.mtime_ns != 0 && info.mtime_ns != e.mtime_ns) return false;
  if (e.inode == 0) return true;
  return info.device == e.device && info.inode == e.inode && info.owner == e.owner;
}

journal::journal(file_system& fs, const std::string& directory)
    : fs_(fs),
      directory_(without_trailing_slashes(directory)),
      // Without a directory there is no journal: it is never looked for
      // where the process happens to stand.
      path_(directory_.empty() ? std::string(journal_name) : directory_ + "/" + journal_name),
      lock_path_(path_ + ".lock") {}

// Locking is advisory between our own programs, so the lock itself goes
// straight to the system; the directory and the lock file are made through
// the file layer like every file we make.
journal::lock::lock(journal& owner) {
  file_system& fs = owner.fs_;
  if (owner.directory_.empty()) {
    error_ = ENOENT;
    return;
  }
  if (!fs.make_dirs(owner.directory_, 0700)) {
    error_ = errno;
    return;
  }
  const int made = fs.create_new(owner.lock_path_, 0600);
  if (made >= 0) {
    fs.close(made);
  } else if (errno != EEXIST) {
    error_ = errno;
    return;
  }
  // O_NONBLOCK: a planted FIFO must not hang the open.
  fd_ = ::open(owner.lock_path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    error_ = errno;
    ::close(fd_);
    fd_ = -1;
    return;
  }
}

journal::lock::~lock() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<kept_original> journal::load() {
  std::vector<kept_original> entries;
  next_id_ = 1;
  std::string text;
  if (directory_.empty() || !fs_.read_whole_file(path_, text)) return entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without its end was cut short: it is not an entry.
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind(journal_header, 0) == 0) {
      // "... 2 next N": numbers below N were given once and stay used.
      const std::size_t at = line.find(" next ");
      std::uint64_t next = 0;
      if (at != std::string::npos && parse_unsigned(line.substr(at + 6), next) && next > next_id_) next_id_ = next;
      continue;
    }
    if (line.rfind(more_prefix, 0) == 0) {
      if (!entries.empty()) parse_more(line, entries.back());
      continue;
    }
    if (line.rfind(made_prefix, 0) == 0) {
      if (!entries.empty()) parse_made(line, entries.back());
      continue;
    }
    kept_original e;
    if (!line.empty() && line[0] != '#' && parse_line(line, e)) {
      if (e.id >= next_id_) next_id_ = e.id + 1;
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

bool journal::save(std::vector<kept_original> entries, std::vector<kept_original> pending) {
  // An entry whose copy is gone goes. Where one entry is the file now at
  // a path, the others naming that path (an earlier file there) go too.
  std::vector<kept_original> kept;
  std::vector<bool> is_it;
  std::set<std::string> recognised;
  for (kept_original& e : entries) {
    file_info info;
    if (!fs_.stat(e.copy, info, false)) continue;
    const bool same = is_recorded_file(e, info);
    if (same) recognised.insert(e.copy);
    kept.push_back(std::move(e));
    is_it.push_back(same);
  }
  std::vector<kept_original> out;
  std::set<std::pair<std::uint64_t, std::string>> named;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!is_it[i] && recognised.count(kept[i].copy) != 0) continue;
    out.push_back(std::move(kept[i]));
  }
  // Entries for files about to appear (recorded before the move that
  // makes them) are written as they are. One file keeps its number under
  // each name it passes through; a number and a name are written once, the
  // latest entry for them winning.
  for (kept_original& e : pending) out.push_back(std::move(e));
  std::vector<kept_original> unique;
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    if (it->id != 0 && !named.insert({it->id, it->copy}).second) continue;
    unique.push_back(std::move(*it));
  }
  std::reverse(unique.begin(), unique.end());
  out = std::move(unique);
  for (kept_original& e : out)
    if (e.id == 0) e.id = next_id_++;

  std::string text =
      std::string(journal_header) + std::to_string(journal_version) + " next " + std::to_string(next_id_) + '\n';
  for (const kept_original& e : out) text += format_line(e) + format_made(e);

  if (directory_.empty()) {
    errno = ENOENT;
    return false;
  }
  if (!fs_.make_dirs(directory_, 0700)) return false;
  const std::string fresh = path_ + ".new";
  // Only a writer holding the lock makes this file: one found now was left
  // by a writer that died.
  fs_.remove_file(fresh);
  unique_fd file(fs_, fs_.create_new(fresh, 0600));
  if (!file.valid()) return false;
  bool ok = fs_.write_all(file.get(), text.data(), text.size()) && fs_.sync(file.get());
  int err = errno;
  if (!file.close() && ok) {
    ok = false;
    err = errno;
  }
  if (ok && !fs_.rename_replace(fresh, path_)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    fs_.remove_file(fresh);
    errno = err;
    return false;
  }
  fs_.sync_dir(directory_);
  return true;
}

}  // namespace quorvane
