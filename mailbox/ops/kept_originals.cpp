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
constexpr const char* journal_header = "# quorvane kept originals 1";

std::string escape(const std::string& field) {
  std::string out;
  out.reserve(field.size());
  for (const char c : field) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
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

std::string format_line(const kept_original& e) {
  return std::to_string(static_cast<long long>(e.time)) + '\t' + escape(e.tag) + '\t' + std::to_string(e.size) +
         '\t' + std::to_string(e.mtime_ns) + '\t' + escape(e.store) + '\t' + escape(e.folder) + '\t' +
         escape(e.folder_file) + '\t' + escape(e.copy) + '\n';
}

bool parse_line(const std::string& line, kept_original& e) {
  const std::vector<std::string> f = split_tabs(line);
  if (f.size() != 8) return false;
  long long time = 0, size = 0, mtime = 0;
  if (!parse_number(f[0], time) || !parse_number(f[2], size) || !parse_number(f[3], mtime) || size < 0) return false;
  e.time = static_cast<std::time_t>(time);
  e.tag = f[1];
  e.size = static_cast<std::uint64_t>(size);
  e.mtime_ns = mtime;
  e.store = f[4];
  e.folder = f[5];
  e.folder_file = f[6];
  e.copy = f[7];
  e.journaled = true;
  return !e.copy.empty() && !e.folder_file.empty();
}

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
      "(.+)_(beforecompact|beforedeldup|beforedelatt|beforerestore|beforecarry)_([0-9]{4})_([0-9]{2})_([0-9]{2})_([0-9]{2})_"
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
    e.size = info.size;
    e.mtime_ns = info.mtime_ns;
    e.journaled = false;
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
  std::string key = platform::absolute_path(directory);
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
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
    : fs_(fs), directory_(directory.empty() ? platform::data_dir() : std::move(directory)) {
  while (directory_.size() > 1 && directory_.back() == '/') directory_.pop_back();
  journal_ = directory_ + "/" + journal_name;
}

std::vector<kept_original> kept_originals::load() {
  std::vector<kept_original> entries;
  std::string text;
  if (!fs_.read_whole_file(journal_, text)) return entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without its end was cut short: it is not an entry.
    if (end == std::string::npos) break;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    kept_original e;
    if (!line.empty() && line[0] != '#' && parse_line(line, e)) entries.push_back(std::move(e));
  }
  return entries;
}

bool kept_originals::matches(const kept_original& e) {
  file_info info;
  return fs_.stat(e.copy, info, false) && info.is_file && info.size == e.size &&
         (e.mtime_ns == 0 || info.mtime_ns == e.mtime_ns);
}

bool kept_originals::save(std::vector<kept_original> entries, const std::vector<kept_original>& pending) {
  // The newest entry for a path wins; an entry whose copy is gone goes.
  std::vector<kept_original> kept;
  std::set<std::string> seen;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (seen.count(it->copy) != 0 || !matches(*it)) continue;
    seen.insert(it->copy);
    kept.push_back(std::move(*it));
  }
  std::reverse(kept.begin(), kept.end());
  kept.insert(kept.end(), pending.begin(), pending.end());

  std::string text = std::string(journal_header) + '\n';
  for (const kept_original& e : kept) text += format_line(e);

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

bool kept_originals::record(const kept_original& entry) {
  lock held(*this);
  std::vector<kept_original> entries = load();
  entries.push_back(entry);
  return save(std::move(entries));
}

std::vector<kept_original> kept_originals::list(const std::string& store) {
  lock held(*this);
  std::vector<kept_original> all = load();
  const std::size_t before = all.size();
  std::vector<kept_original> live;
  for (const kept_original& e : all)
    if (matches(e)) live.push_back(e);
  if (live.size() != before) save(live);

  const std::string key = store_key(store);
  std::set<std::string> journaled;
  std::vector<kept_original> out;
  for (const kept_original& e : live) {
    journaled.insert(e.copy);
    if (store_key(e.store) == key) out.push_back(e);
  }
  std::vector<kept_original> beside;
  find_copies_beside(fs_, key, key, "", beside);
  for (kept_original& e : beside)
    if (journaled.count(e.copy) == 0) out.push_back(std::move(e));

  // Among entries for one path only the newest can match the file.
  std::stable_sort(out.begin(), out.end(), [](const kept_original& a, const kept_original& b) {
    if (a.time != b.time) return a.time > b.time;
    return a.copy < b.copy;
  });
  std::vector<kept_original> unique;
  std::set<std::string> shown;
  for (kept_original& e : out)
    if (shown.insert(e.copy).second) unique.push_back(std::move(e));
  return unique;
}

bool kept_originals::restore(run_context& ctx, const kept_original& entry) {
  lock held(*this);
  ctx.write_log(strf("Restoring [%s] from %s", entry.folder.c_str(), entry.copy.c_str()), LOG_LEVEL1);
  const auto fail = [&ctx](const std::string& text, const std::string& reason = std::string()) {
    ctx.write_log(text, LOG_LEVEL1);
    if (!reason.empty()) ctx.write_log(reason, LOG_LEVEL1);
    ++ctx.error_count;
    return false;
  };
  // A folder file that is a link was rewritten at its target: the original
  // goes back there, and the link stays.
  std::string target = entry.folder_file;
  file_info link;
  if (fs_.stat(target, link, false) && link.is_link) {
    std::string real;
    file_info real_info;
    if (!fs_.resolve_links(entry.folder_file, real) || !fs_.stat(real, real_info, false))
      return fail("ERROR: cannot follow the link " + describe_error(entry.folder_file, errno) + "; nothing restored");
    if (real_info.owner != fs_.user_id())
      return fail(strf("ERROR: %s is a link to %s, which belongs to another user; nothing restored",
                       entry.folder_file.c_str(), real.c_str()));
    target = real;
  }
  const std::string target_dir = directory_part(target);

  if (!matches(entry))
    return fail(strf("ERROR: %s is gone or has changed since it was kept; nothing restored", entry.copy.c_str()));
  file_info current;
  const bool has_current = fs_.stat(target, current, false);
  if (has_current && !current.is_file)
    return fail(strf("ERROR: %s is not a regular file; nothing restored", target.c_str()));
  if (!fs_.is_dir(target_dir) && !fs_.make_dirs(target_dir, 0755))
    return fail("ERROR: cannot create " + describe_error(target_dir, errno));
  file_info copy_info, dir_info;
  fs_.stat(entry.copy, copy_info);
  fs_.stat(target_dir, dir_info);
  const bool same_fs = copy_info.device == dir_info.device;

  const std::string stamp = time_stamp(ctx.now());
  const backup_mode mode = ctx.backup();
  // What goes into the folder's name: the copy itself, or on another file
  // system a full copy of it beside the folder first, hidden from Thunderbird
  // by its leading dot.
  std::string source = entry.copy;
  if (!same_fs) source = free_name(fs_, target_dir + "." + file_name_part(target) + "_restoring_" + stamp, "");
  std::string aside;
  if (has_current) {
    aside = free_name(fs_, (mode == backup_mode::temp ? ctx.temp_directory : target_dir) + file_name_part(target) + "_beforerestore_" +
                               stamp,
                      source);
  }

  // Recorded before anything moves: the current file is listed under the
  // name it has right after the swap and under the name it will have (the
  // size recognises it there until its time is known). Until then neither
  // entry matches a file, so both are written as they are.
  kept_original replaced;
  if (has_current) {
    replaced.store = store_key(entry.store);
    replaced.folder = entry.folder;
    replaced.folder_file = target;
    replaced.tag = "beforerestore";
    replaced.time = ctx.now();
    replaced.size = current.size;
    replaced.mtime_ns = current.mtime_ns;
    replaced.copy = source;
    kept_original final_place = replaced;
    final_place.copy = aside;
    final_place.mtime_ns = 0;
    if (!save(load(), {replaced, final_place})) {
      const int err = errno;
      return fail("ERROR: cannot record the restore in " + describe_error(journal_, err) + "; nothing restored");
    }
  }

  if (!same_fs && !copy_file_exclusive(fs_, entry.copy, source, static_cast<int>(copy_info.mode))) {
    const int err = errno;
    return fail("ERROR: cannot copy " + entry.copy + " -> " + describe_error(source, err) + "; nothing restored");
  }
  const auto drop_source_copy = [&] {
    if (!same_fs) fs_.remove_file(source);
  };

  if (has_current) {
    if (fs_.rename_exchange(source, target)) {
      fs_.sync_dir(target_dir);
      if (directory_part(source) != target_dir) fs_.sync_dir(directory_part(source));
      ctx.write_log(strf("Keeping the replaced file as %s", aside.c_str()), LOG_LEVEL1);
      if (!move_file_noreplace(fs_, source, aside)) {
        // The replaced file stays under the copy's name, and is listed there.
        ctx.write_log(strf("Cannot move/rename [%s]", source.c_str()), LOG_LEVEL1);
        ctx.write_log(describe_error(aside, errno), LOG_LEVEL1);
        aside = source;
        ++ctx.error_count;
      }
    } else if (errno == EINVAL || errno == ENOSYS) {
      // No atomic swap on this file system: the folder's name is empty for
      // a moment, while both files are kept and listed.
      ctx.write_log(strf("Keeping the replaced file as %s", aside.c_str()), LOG_LEVEL1);
      if (!move_file_noreplace(fs_, target, aside)) {
        const int err = errno;
        drop_source_copy();
        return fail(strf("Cannot move/rename [%s]", target.c_str()), describe_error(aside, err));
      }
      if (!fs_.rename_noreplace(source, target)) {
        const int err = errno;
        return fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
      }
      fs_.sync_dir(target_dir);
    } else {
      const int err = errno;
      drop_source_copy();
      return fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
    }
  } else if (!fs_.rename_noreplace(source, target)) {
    const int err = errno;
    drop_source_copy();
    return fail(strf("Cannot copy %s -> %s", source.c_str(), target.c_str()), describe_error(target, err));
  } else {
    fs_.sync_dir(target_dir);
  }
  if (mode == backup_mode::temp && !aside.empty() && directory_part(aside) == ctx.temp_directory) fs_.set_mode(aside, 0600);

  // The restored file is on disk under the folder's name: the copy it came
  // from on another file system can go.
  if (!same_fs && !fs_.remove_file(entry.copy))
    ctx.write_log(strf("Cannot delete %s", entry.copy.c_str()), LOG_LEVEL1);
  // An index Thunderbird made for a copy kept beside its folder.
  if (!fs_.exists(entry.copy) && fs_.is_file(entry.copy + ".msf")) fs_.remove_file(entry.copy + ".msf");

  std::vector<kept_original> entries = load();
  if (has_current) {
    file_info aside_info;
    if (fs_.stat(aside, aside_info, false)) {
      replaced.copy = aside;
      replaced.mtime_ns = aside_info.mtime_ns;
      entries.push_back(replaced);
    }
  }
  if (!save(entries)) ctx.write_log("Cannot record the restore in " + describe_error(journal_, errno), LOG_LEVEL1);

  const std::string index = target + ".msf";
  if (fs_.exists(index)) {
    ctx.write_log("Deleting " + index, LOG_LEVEL1);
    if (!fs_.remove_file(index)) ctx.write_log(strf("Cannot delete %s", index.c_str()), LOG_LEVEL1);
  }
  if (has_current)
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
  for (const kept_original& e : entries) {
    if (!matches(e)) {
      ctx.write_log(strf("ERROR: %s has changed since it was listed; it is left as it is", e.copy.c_str()),
                    LOG_LEVEL1);
      ++ctx.error_count;
      continue;
    }
    ctx.write_log(strf("Deleting %s (%s)", e.copy.c_str(), format_size(static_cast<std::int64_t>(e.size)).c_str()),
                  LOG_LEVEL1);
    if (!fs_.remove_file(e.copy)) {
      ctx.write_log(strf("Cannot delete %s", e.copy.c_str()), LOG_LEVEL1);
      ctx.write_log(describe_error(e.copy, errno), LOG_LEVEL2);
      ++ctx.error_count;
      continue;
    }
    freed += e.size;
    ++ctx.done_count;
    if (fs_.is_file(e.copy + ".msf")) fs_.remove_file(e.copy + ".msf");
  }
  save(load());
  return freed;
}

void note_moved_original(run_context& ctx, const tmboxfolder& folder, const std::string& tag,
                         const std::string& copy) {
  const tmboxfolder& root = root_of(folder);
  if (&root == &folder) return;
  kept_original e;
  e.store = store_key(root.filename);
  e.folder = path_in_store(folder);
  e.folder_file = folder.filename;
  e.tag = tag;
  e.time = ctx.now();
  e.copy = copy;
  file_info info;
  if (!ctx.fs.stat(copy, info, false)) return;
  e.size = info.size;
  e.mtime_ns = info.mtime_ns;
  kept_originals journal(ctx.fs);
  if (!journal.record(e))
    ctx.write_log("Cannot record the kept original in " + describe_error(journal.journal_path(), errno), LOG_LEVEL1);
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
