#include "mailbox/ops/kept_originals.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <regex>
#include <set>

#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/ops/safe_rewrite.h"

namespace quorvane {

namespace {

constexpr const char* journal_name = "kept-originals";
// The first line of the journal; since version 2 it carries the next number
// to give: "# quorvane kept originals 2 next 17".
constexpr const char* journal_header = "# quorvane kept originals ";
constexpr int journal_version = 2;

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

// id, time, tag, size, mtime, device, inode, owner, origin, store, folder, folder file, copy
std::string format_line(const kept_original& e) {
  return std::to_string(e.id) + '\t' + std::to_string(static_cast<long long>(e.time)) + '\t' + escape(e.tag) + '\t' +
         std::to_string(e.size) + '\t' + std::to_string(e.mtime_ns) + '\t' + std::to_string(e.device) + '\t' +
         std::to_string(e.inode) + '\t' + std::to_string(e.owner) + '\t' + (e.found_by_name ? "found" : "kept") + '\t' +
         escape(e.store) + '\t' + escape(e.folder) + '\t' + escape(e.folder_file) + '\t' + escape(e.copy) + '\n';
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

void take_identity(kept_original& e, const file_info& info) {
  e.size = info.size;
  e.mtime_ns = info.mtime_ns;
  e.device = info.device;
  e.inode = info.inode;
  e.owner = info.owner;
}

// Whether `info` is the file the entry recorded. Entries of earlier
// versions know only the size and time (the time not always).
bool is_recorded_file(const kept_original& e, const file_info& info) {
  if (!info.exists || info.is_link || !info.is_file || info.size != e.size) return false;
  if (e.mtime_ns != 0 && info.mtime_ns != e.mtime_ns) return false;
  if (e.inode == 0) return true;
  return info.device == e.device && info.inode == e.inode && info.owner == e.owner;
}

constexpr std::uint32_t written_by_others = 022;

// The store's path of a folder: its ancestors' names below the root, joined by "/".
std::string path_in_store(const tmboxfolder& folder) {
  std::string path = folder.name;
  for (const tmboxfolder* f = folder.parent; f != nullptr && f->parent != nullptr; f = f->parent)
    path = f->name + "/" + path;
  return path;
}

const tmboxfolder& root_of(const tmboxfolder& folder) {
  const tmboxfolder* f = &folder;
  while (f->parent != nullptr) f = f->parent;
  return *f;
}

// A name not yet taken: `base`, else base_2, base_3, ...
std::string free_name(file_system& fs, const std::string& base, const std::string& also_taken) {
  std::string name = base;
  for (int k = 2; fs.exists(name) || name == also_taken; ++k) name = base + "_" + std::to_string(k);
  return name;
}

// Copies kept beside their folder files, named "<file>_<tag>_yyyy_mm_dd_hh_nn_ss",
// in `dir` and the ".sbd" directories below it.
void find_copies_beside(file_system& fs, const std::string& store, const std::string& dir, const std::string& prefix,
                        std::vector<kept_original>& out) {
  static const std::regex pattern(
      "(.+)_(beforecompact|beforedeldup|beforedelatt|beforerestore|beforecarry)_([0-9]{4})_([0-9]{2})_([0-9]{2})_([0-9]"
      "{2})_"
      "([0-9]{2})_([0-9]{2})");
  std::vector<dir_entry> entries;
  if (!fs.list_dir(dir, entries)) return;
  for (const dir_entry& d : entries) {
    const std::string path = dir + "/" + d.name;
    if (d.is_dir) {
      if (d.name.size() > 4 && d.name.compare(d.name.size() - 4, 4, ".sbd") == 0)
        find_copies_beside(fs, store, path, prefix + d.name.substr(0, d.name.size() - 4) + "/", out);
      continue;
    }
    std::smatch m;
    if (d.is_link || !std::regex_match(d.name, m, pattern)) continue;
    file_info info;
    if (!fs.stat(path, info, false) || !info.is_file) continue;
    std::tm local{};
    local.tm_year = std::stoi(m[3]) - 1900;
    local.tm_mon = std::stoi(m[4]) - 1;
    local.tm_mday = std::stoi(m[5]);
    local.tm_hour = std::stoi(m[6]);
    local.tm_min = std::stoi(m[7]);
    local.tm_sec = std::stoi(m[8]);
    local.tm_isdst = -1;
    kept_original e;
    e.store = store;
    e.folder = prefix + m[1].str();
    e.folder_file = dir + "/" + m[1].str();
    e.tag = m[2];
    e.time = std::mktime(&local);
    e.copy = path;
    take_identity(e, info);
    e.found_by_name = true;
    out.push_back(std::move(e));
  }
}

}  // namespace

std::string operation_of_tag(const std::string& tag) {
  if (tag == "beforecompact") return "compact";
  if (tag == "beforedeldup") return "remove duplicates";
  if (tag == "beforedelatt") return "remove attachments";
  if (tag == "beforerestore") return "restore";
  if (tag == "beforecarry") return "carry index state";
  return tag;
}

std::string store_key(const std::string& directory) {
  return without_trailing_slashes(platform::absolute_path(directory));
}

// Holds the journal's lock file exclusively for its lifetime. Locking is
// advisory between our own programs, so it goes straight to the system.
class kept_originals::lock {
 public:
  explicit lock(kept_originals& owner) {
    owner.fs_.make_dirs(owner.directory_, 0700);
    fd_ = ::open((owner.directory_ + "/" + journal_name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~lock() {
    if (fd_ >= 0) ::close(fd_);
  }
  lock(const lock&) = delete;
  lock& operator=(const lock&) = delete;

 private:
  int fd_ = -1;
};

kept_originals::kept_originals(file_system& fs, std::string directory)
    : fs_(fs), directory_(without_trailing_slashes(directory.empty() ? platform::data_dir() : std::move(directory))) {
  journal_ = directory_ + "/" + journal_name;
}

std::vector<kept_original> kept_originals::load() {
  std::vector<kept_original> entries;
  next_id_ = 1;
  std::string text;
  if (!fs_.read_whole_file(journal_, text)) return entries;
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
    kept_original e;
    if (!line.empty() && line[0] != '#' && parse_line(line, e)) {
      if (e.id >= next_id_) next_id_ = e.id + 1;
      entries.push_back(std::move(e));
    }
  }
  return entries;
}

std::string kept_originals::why_not_offered(const kept_original& e) {
  file_info info;
  if (!fs_.stat(e.copy, info, false)) return "is gone";
  if (info.is_link || !info.is_file) return "is not a regular file";
  if (e.inode != 0 && (info.device != e.device || info.inode != e.inode))
    return "is not the file that was kept (another file has taken its name)";
  if (info.size != e.size || (e.mtime_ns != 0 && info.mtime_ns != e.mtime_ns)) return "has changed since it was kept";
  if (info.owner != fs_.user_id() || (e.inode != 0 && info.owner != e.owner)) return "belongs to another user";
  if ((info.mode & written_by_others) != 0) return "is writable by group or others";
  return "";
}

bool kept_originals::save(std::vector<kept_original> entries, std::vector<kept_original> pending) {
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
  for (const kept_original& e : out) text += format_line(e);

  if (!fs_.make_dirs(directory_, 0700)) return false;
  const std::string fresh = journal_ + ".new";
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
  if (ok && !fs_.rename_replace(fresh, journal_)) {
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

bool kept_originals::record_locked(kept_original& entry) {
  std::vector<kept_original> all = load();
  if (entry.id == 0) entry.id = next_id_++;
  return save(std::move(all), {entry});
}

bool kept_originals::record(const kept_original& entry) {
  lock held(*this);
  kept_original fresh = entry;
  fresh.id = 0;
  return record_locked(fresh);
}

bool kept_originals::move_recorded(const std::string& from, kept_original entry, int copy_mode, int* record_error) {
  if (record_error != nullptr) *record_error = 0;
  const auto note_record_failure = [&] {
    if (record_error != nullptr && *record_error == 0) *record_error = errno != 0 ? errno : EIO;
  };
  file_info before, target_dir;
  if (!fs_.stat(from, before, false)) return false;
  take_identity(entry, before);
  // Where the target directory is known to lie on another file system the
  // rename is not even tried: the copy comes first, without the lock.
  const bool other_fs = fs_.stat(directory_part(entry.copy), target_dir) && target_dir.device != before.device;
  if (!other_fs) {
    lock held(*this);
    // Nothing is ever moved over another file; checked before the entry
    // could name it.
    if (fs_.exists(entry.copy)) {
      errno = EEXIST;
      return false;
    }
    // Recorded first: a rename keeps the file's identity, so from the
    // instant of the rename the entry names it.
    if (!record_locked(entry)) note_record_failure();
    if (fs_.rename_noreplace(from, entry.copy)) {
      fs_.sync_dir(directory_part(entry.copy));
      if (directory_part(entry.copy) != directory_part(from)) fs_.sync_dir(directory_part(from));
      // Written to between the look and the rename: record what was moved.
      file_info after;
      if (fs_.stat(entry.copy, after, false) && !is_recorded_file(entry, after)) {
        take_identity(entry, after);
        if (!record_locked(entry)) note_record_failure();
      }
      return true;
    }
    // Not moved: the entry, naming no file, goes again.
    const int err = errno;
    save(load());
    errno = err;
    if (err != EXDEV) return false;
  }
  // Another file system: the long copy runs without the lock, while the
  // file is still under its own name.
  if (!copy_file_exclusive(fs_, from, entry.copy, copy_mode)) return false;
  lock held(*this);
  file_info copied;
  if (!fs_.stat(entry.copy, copied, false)) return false;
  take_identity(entry, copied);
  if (!record_locked(entry)) note_record_failure();
  if (!fs_.remove_file(from)) {
    // Two copies would make the rewrite find its own original still in
    // place; undo the copy and report the move as failed.
    const int err = errno;
    fs_.remove_file(entry.copy);
    errno = err;
    return false;
  }
  fs_.sync_dir(directory_part(from));
  return true;
}

std::vector<kept_original> kept_originals::list(const std::string& store, std::vector<refused_original>* not_offered) {
  lock held(*this);
  std::vector<kept_original> all = load();
  const std::string key = store_key(store);

  // Copies an earlier version left beside their folder files are recorded
  // now, so they get numbers; a name the journal already gives to another
  // file is no such copy.
  std::set<std::string> named;
  for (const kept_original& e : all) named.insert(e.copy);
  std::vector<kept_original> beside, adopted;
  find_copies_beside(fs_, key, key, "", beside);
  std::vector<refused_original> refused;
  for (kept_original& e : beside) {
    if (named.count(e.copy) != 0) continue;
    e.id = 0;
    const std::string reason = why_not_offered(e);
    if (reason.empty())
      adopted.push_back(std::move(e));
    else
      refused.push_back({std::move(e), reason});
  }
  // Only a changed journal is written again.
  bool changed = !adopted.empty();
  for (const kept_original& e : all) changed = changed || e.id == 0 || !fs_.exists(e.copy);
  if (changed) {
    all.insert(all.end(), adopted.begin(), adopted.end());
    // A journal that cannot be written still lists what it read.
    if (save(all)) all = load();
  }

  std::vector<kept_original> out;
  for (const kept_original& e : all) {
    if (store_key(e.store) != key) continue;
    std::string reason = why_not_offered(e);
    if (reason.empty()) {
      out.push_back(e);
    } else if (reason != "is gone") {
      refused.push_back({e, std::move(reason)});
    }
  }
  const auto newest_first = [](const kept_original& a, const kept_original& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.id > b.id;
  };
  std::stable_sort(out.begin(), out.end(), newest_first);
  std::vector<kept_original> unique;
  std::set<std::string> shown;
  for (kept_original& e : out)
    if (shown.insert(e.copy).second) unique.push_back(std::move(e));
  if (not_offered != nullptr) {
    std::stable_sort(refused.begin(), refused.end(), [&](const refused_original& a, const refused_original& b) {
      return newest_first(a.entry, b.entry);
    });
    *not_offered = std::move(refused);
  }
  return unique;
}

bool kept_originals::find(const std::string& store, std::uint64_t id, kept_original& out) {
  lock held(*this);
  const std::string key = store_key(store);
  for (kept_original& e : load())
    if (e.id == id && store_key(e.store) == key) {
      out = std::move(e);
      return true;
    }
  return false;
}

bool kept_originals::restore(run_context& ctx, const kept_original& entry) {
  ctx.write_log(strf("Restoring [%s] from %s", entry.folder.c_str(), entry.copy.c_str()), LOG_LEVEL1);
  const auto stopped = [&ctx] {
    ctx.write_log("Stopped before the folder was changed; nothing restored", LOG_LEVEL1);
    return false;
  };
  const auto cancelled = [&ctx] {
    ctx.log.pump();
    return ctx.cancelled();
  };
  // A folder file that is a link was rewritten at its target: the original
  // goes back there, and the link stays.
  std::string target = entry.folder_file;
  file_info link;
  if (fs_.stat(target, link, false) && link.is_link) {
    std::string real;
    file_info real_info;
    if (!fs_.resolve_links(entry.folder_file, real) || !fs_.stat(real, real_info, false))
      return ctx.fail("ERROR: cannot follow the link " + describe_error(entry.folder_file, errno) +
                      "; nothing restored");
    if (real_info.owner != fs_.user_id())
      return ctx.fail(strf("ERROR: %s is a link to %s, which belongs to another user; nothing restored",
                           entry.folder_file.c_str(), real.c_str()));
    target = real;
  }
  const std::string target_dir = directory_part(target);

  if (const std::string reason = why_not_offered(entry); !reason.empty())
    return ctx.fail(strf("ERROR: %s %s; nothing restored", entry.copy.c_str(), reason.c_str()));
  file_info current;
  if (fs_.stat(target, current, false) && !current.is_file)
    return ctx.fail(strf("ERROR: %s is not a regular file; nothing restored", target.c_str()));
  if (!fs_.is_dir(target_dir) && !fs_.make_dirs(target_dir, 0755))
    return ctx.fail("ERROR: cannot create " + describe_error(target_dir, errno));
  file_info copy_info, dir_info;
  fs_.stat(entry.copy, copy_info);
  fs_.stat(target_dir, dir_info);
  const bool same_fs = copy_info.device == dir_info.device;

  const std::string stamp = time_stamp(ctx.now());
  const backup_mode mode = ctx.backup();
  // What goes into the folder's name: the copy itself, or on another file
  // system a full copy of it beside the folder first, hidden from Thunderbird
  // by its leading dot. That copy is made before the journal is locked, and
  // a cancel stops it.
  std::string source = entry.copy;
  const auto drop_source_copy = [&] {
    if (!same_fs) fs_.remove_file(source);
  };
  if (!same_fs) {
    source = free_name(fs_, target_dir + "." + file_name_part(target) + "_restoring_" + stamp, "");
    if (!copy_file_exclusive(fs_, entry.copy, source, static_cast<int>(copy_info.mode & 0700),
                             [&] { return !cancelled(); })) {
      const int err = errno;
      if (err == ECANCELED) return stopped();
      return ctx.fail("ERROR: cannot copy " + entry.copy + " -> " + describe_error(source, err) + "; nothing restored");
    }
  }
  if (cancelled()) {
    drop_source_copy();
    return stopped();
  }

  std::string aside;
  std::string parked;  // where the replaced file is right after the swap
  kept_original replaced;
  {
    lock held(*this);
    // Looked at again under the lock: the copy and the folder may have
    // changed while the copy was made.
    if (const std::string reason = why_not_offered(entry); !reason.empty()) {
      drop_source_copy();
      return ctx.fail(strf("ERROR: %s %s; nothing restored", entry.copy.c_str(), reason.c_str()));
    }
    const bool has_current = fs_.stat(target, current, false);
    if (has_current && !current.is_file) {
      drop_source_copy();
      return ctx.fail(strf("ERROR: %s is not a regular file; nothing restored", target.c_str()));
    }
    // The last moment a cancel stops the restore; from here on it completes.
    if (cancelled()) {
      drop_source_copy();
      return stopped();
    }
    if (has_current) {
      aside = free_name(fs_,
                        (mode == backup_mode::temp ? ctx.temp_directory : target_dir) + file_name_part(target) +
                            "_beforerestore_" + stamp,
                        source);
      // Where the swap cannot be made in one step, the current file is first
      // renamed beside itself; either way it is recorded under the name it
      // gets before it gets it.
      const std::string park = free_name(fs_, target_dir + "." + file_name_part(target) + "_replaced_" + stamp, source);
      replaced.store = store_key(entry.store);
      replaced.folder = entry.folder;
      replaced.folder_file = target;
      replaced.tag = "beforerestore";
      replaced.time = ctx.now();
      replaced.copy = source;
      take_identity(replaced, current);
      std::vector<kept_original> all = load();
      replaced.id = next_id_++;
      kept_original at_park = replaced;
      at_park.copy = park;
      if (!save(std::move(all), {replaced, at_park})) {
        const int err = errno;
        drop_source_copy();
        return ctx.fail("ERROR: cannot record the restore in " + describe_error(journal_, err) + "; nothing restored");
      }
      // Nobody else may write to a kept original: the file that becomes
      // one loses write access for group and others first, and the
      // restored file gets the folder file's bits once it is in place.
      const int private_mode = static_cast<int>(current.mode & ~written_by_others);
      if (current.mode != static_cast<std::uint32_t>(private_mode)) fs_.set_mode(target, private_mode);
      fs_.set_mode(source, private_mode);
      if (fs_.rename_exchange(source, target)) {
        parked = source;
      } else if (errno == EINVAL || errno == ENOSYS) {
        // No atomic swap on this file system: the folder's name is empty for
        // a moment, while both files are kept and listed.
        if (!fs_.rename_noreplace(target, park)) {
          const int err = errno;
          drop_source_copy();
          fs_.set_mode(target, static_cast<int>(current.mode));
          return ctx.fail(strf("Cannot move/rename [%s]", target.c_str()), describe_error(park, err));
        }
        parked = park;
        if (!fs_.rename_noreplace(source, target)) {
          const int err = errno;
          return ctx.fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
        }
      } else {
        const int err = errno;
        drop_source_copy();
        fs_.set_mode(target, static_cast<int>(current.mode));
        return ctx.fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
      }
      fs_.set_mode(target, static_cast<int>(current.mode));
      fs_.sync_dir(target_dir);
      if (directory_part(parked) != target_dir) fs_.sync_dir(directory_part(parked));
    } else if (!fs_.rename_noreplace(source, target)) {
      const int err = errno;
      drop_source_copy();
      return ctx.fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
    } else {
      fs_.sync_dir(target_dir);
    }
  }

  if (!parked.empty()) {
    // The replaced file is recorded where the swap left it; it now goes to
    // where the backup mode keeps originals, recorded again on the way.
    ctx.write_log(strf("Keeping the replaced file as %s", aside.c_str()), LOG_LEVEL1);
    kept_original final_place = replaced;
    final_place.copy = aside;
    if (!move_recorded(parked, final_place, 0600)) {
      // The replaced file stays where the swap left it, and is listed there.
      ctx.fail(strf("Cannot move/rename [%s]", parked.c_str()), describe_error(aside, errno));
      aside = parked;
    }
    if (mode == backup_mode::temp && directory_part(aside) == ctx.temp_directory) fs_.set_mode(aside, 0600);
  }

  // The restored file is on disk under the folder's name: the copy it came
  // from on another file system can go.
  if (!same_fs && !fs_.remove_file(entry.copy)) ctx.write_log(strf("Cannot delete %s", entry.copy.c_str()), LOG_LEVEL1);
  // An index Thunderbird made for a copy kept beside its folder.
  if (!fs_.exists(entry.copy) && fs_.is_file(entry.copy + ".msf")) fs_.remove_file(entry.copy + ".msf");
  {
    lock held(*this);
    if (!save(load())) ctx.write_log("Cannot record the restore in " + describe_error(journal_, errno), LOG_LEVEL1);
  }

  const std::string index = target + ".msf";
  if (fs_.exists(index)) {
    ctx.write_log("Deleting " + index, LOG_LEVEL1);
    if (!fs_.remove_file(index)) ctx.write_log(strf("Cannot delete %s", index.c_str()), LOG_LEVEL1);
  }
  if (!parked.empty())
    ctx.write_log(strf("Restored [%s]; the file it replaced is kept as %s", entry.folder.c_str(), aside.c_str()),
                  LOG_LEVEL1);
  else
    ctx.write_log(strf("Restored [%s], whose file was gone", entry.folder.c_str()), LOG_LEVEL1);
  ++ctx.done_count;
  return true;
}

std::uint64_t kept_originals::discard(run_context& ctx, const std::vector<kept_original>& entries) {
  lock held(*this);
  std::uint64_t freed = 0;
  std::vector<const kept_original*> deleted;
  std::size_t next = 0;
  for (; next < entries.size(); ++next) {
    const kept_original& e = entries[next];
    // Between two files, never inside one: a cancel leaves every copy
    // either deleted or whole.
    ctx.log.pump();
    if (ctx.cancelled()) break;
    if (const std::string reason = why_not_offered(e); !reason.empty()) {
      ctx.fail(strf("ERROR: %s %s; it is left as it is", e.copy.c_str(), reason.c_str()));
      continue;
    }
    ctx.write_log(strf("Deleting %s (%s)", e.copy.c_str(), format_size(static_cast<std::int64_t>(e.size)).c_str()),
                  LOG_LEVEL1);
    if (!fs_.remove_file(e.copy)) {
      ctx.fail(strf("Cannot delete %s", e.copy.c_str()), describe_error(e.copy, errno), LOG_LEVEL2);
      continue;
    }
    freed += e.size;
    ++ctx.done_count;
    deleted.push_back(&e);
    if (fs_.is_file(e.copy + ".msf")) fs_.remove_file(e.copy + ".msf");
  }
  if (next < entries.size()) {
    ctx.write_log(strf("Stopped: %zu kept original%s deleted, %zu not deleted", deleted.size(),
                       deleted.size() == 1 ? "" : "s", entries.size() - next),
                  LOG_LEVEL1);
    for (const kept_original* e : deleted) ctx.write_log("Deleted: " + e->copy, LOG_LEVEL1);
    for (std::size_t i = next; i < entries.size(); ++i) ctx.write_log("Kept: " + entries[i].copy, LOG_LEVEL1);
  }
  save(load());
  return freed;
}

bool move_aside_recorded(run_context& ctx, const tmboxfolder& folder, const std::string& tag, const std::string& path,
                         const std::string& copy) {
  const tmboxfolder& root = root_of(folder);
  // The root stands for the store itself; no folder file of its own.
  if (&root == &folder) return move_file_noreplace(ctx.fs, path, copy);
  // Nobody else may write to a kept original (it would no longer be
  // offered): the file loses write access for group and others before it
  // becomes one; the rewrite gives the folder file its own bits back.
  file_info info;
  if (ctx.fs.stat(path, info, false) && (info.mode & written_by_others) != 0)
    ctx.fs.set_mode(path, static_cast<int>(info.mode & ~written_by_others));
  kept_original e;
  e.store = store_key(root.filename);
  e.folder = path_in_store(folder);
  // Full paths: the store may have been named relative to where this run
  // stands, and the entry must name the same files from anywhere.
  e.folder_file = platform::absolute_path(folder.filename);
  e.tag = tag;
  e.time = ctx.now();
  e.copy = platform::absolute_path(copy);
  kept_originals journal(ctx.fs);
  int record_error = 0;
  const bool moved = journal.move_recorded(path, e, 0600, &record_error);
  const int err = errno;
  if (moved && record_error != 0)
    ctx.write_log("Cannot record the kept original in " + describe_error(journal.journal_path(), record_error),
                  LOG_LEVEL1);
  if (!moved && info.exists) ctx.fs.set_mode(path, static_cast<int>(info.mode));
  errno = err;
  return moved;
}

void note_rewritten_original(run_context& ctx, const tmboxfolder& folder, const std::string& copy) {
  ctx.rewritten_originals.push_back({path_in_store(folder), copy, ctx.fs.exists(copy)});
}

void log_rewritten_originals(run_context& ctx, std::size_t from) {
  bool any_kept = false;
  for (std::size_t i = from; i < ctx.rewritten_originals.size(); ++i) {
    const rewritten_original& r = ctx.rewritten_originals[i];
    if (r.kept)
      ctx.write_log(strf("Original of [%s] kept as %s", r.folder.c_str(), r.copy.c_str()), LOG_LEVEL1);
    else
      ctx.write_log(strf("Original of [%s] deleted (no backup)", r.folder.c_str()), LOG_LEVEL1);
    any_kept = any_kept || r.kept;
  }
  if (any_kept)
    ctx.write_log("To put an original back: File > Kept originals..., or quorvane-cli originals and restore N",
                  LOG_LEVEL1);
}

std::set<std::string> kept_originals::kept_copies(const std::string& store) {
  std::set<std::string> out;
  const std::string key = store_key(store);
  for (const kept_original& e : load())
    if (store_key(e.store) == key) out.insert(e.copy);
  return out;
}

}  // namespace quorvane
