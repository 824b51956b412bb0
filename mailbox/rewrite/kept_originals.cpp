#include "mailbox/rewrite/kept_originals.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <regex>
#include <set>

#include <unistd.h>

#include "mailbox/io/file_copy.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/rewrite/restore.h"
#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

// The store's path of a folder: its ancestors' names below the root, joined by "/".
std::string path_in_store(const mbox_folder& folder) {
  std::string path = folder.name;
  for (const mbox_folder* f = folder.parent; f != nullptr && f->parent != nullptr; f = f->parent)
    path = f->name + "/" + path;
  return path;
}

// The same, from the folder file's place below the store's top directory
// ("Inbox.sbd/Work" is "Inbox/Work"), for a run given a subfolder's
// directory; the tree's own path when the file lies elsewhere.
std::string path_in_store(const mbox_folder& folder, const std::string& store_directory) {
  const std::string file = platform::absolute_path(folder.filename);
  const std::string top = store_directory + "/";
  if (store_directory.empty() || file.compare(0, top.size(), top) != 0) return path_in_store(folder);
  std::string rest = file.substr(top.size());
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = rest.find('/', start);
    std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash != std::string::npos && part.size() > 4 && part.compare(part.size() - 4, 4, ".sbd") == 0)
      part.resize(part.size() - 4);
    out += (out.empty() ? "" : "/") + part;
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

const mbox_folder& root_of(const mbox_folder& folder) {
  const mbox_folder* f = &folder;
  while (f->parent != nullptr) f = f->parent;
  return *f;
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
  if (tag == "beforesplit") return "split";
  return tag;
}

std::string store_key(const std::string& directory) {
  return without_trailing_slashes(platform::absolute_path(directory));
}

bool belongs_to(file_system& fs, const kept_original& e, const store_identity& store) {
  if (e.store_inode != 0 && store.inode != 0) return e.store_device == store.device && e.store_inode == store.inode;
  if (store_key(e.store) == store.directory) return true;
  file_info info;
  return store.inode != 0 && fs.stat(e.store, info) && info.is_dir && info.device == store.device &&
         info.inode == store.inode;
}

kept_originals::kept_originals(file_system& fs, const std::string& directory) : fs_(fs), journal_(fs, directory) {}

bool kept_originals::locked(journal::lock& held) {
  lock_error_ = held.held() ? 0 : held.error();
  errno = lock_error_;
  return held.held();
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

bool kept_originals::record_locked(kept_original& entry) {
  std::vector<kept_original> all = journal_.load();
  if (entry.id == 0) entry.id = journal_.take_number();
  return journal_.save(std::move(all), {entry});
}

bool kept_originals::record(const kept_original& entry) {
  journal::lock held(journal_);
  if (!locked(held)) return false;
  kept_original fresh = entry;
  fresh.id = 0;
  return record_locked(fresh);
}

bool kept_originals::name_recorded(const std::string& from, kept_original& entry,
                                   const std::function<bool(const std::string&, const std::string&)>& give_name,
                                   const std::function<void()>& note_record_failure) {
  journal::lock held(journal_);
  // Unrecorded, the file would be lost to the list: it stays as it is.
  if (!locked(held)) return false;
  // Nothing is ever named over another file; checked before the entry
  // could name it.
  if (fs_.exists(entry.copy)) {
    errno = EEXIST;
    return false;
  }
  if (!record_locked(entry)) note_record_failure();
  if (give_name(from, entry.copy)) {
    fs_.sync_dir(directory_part(entry.copy));
    // Written to between the look and the naming: record what was named.
    file_info after;
    if (fs_.stat(entry.copy, after, false) && !is_recorded_file(entry, after)) {
      take_identity(entry, after);
      if (!record_locked(entry)) note_record_failure();
    }
    return true;
  }
  // Not named: the entry, naming no file, goes again.
  const int err = errno;
  journal_.save(journal_.load());
  errno = err;
  return false;
}

bool kept_originals::move_recorded(const std::string& from, kept_original entry, int copy_mode, int* record_error) {
  if (record_error != nullptr) *record_error = 0;
  lock_error_ = 0;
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
    const auto rename = [&](const std::string& a, const std::string& b) {
      if (!fs_.rename_noreplace(a, b)) return false;
      // The name left `a`'s directory too.
      if (directory_part(b) != directory_part(a)) fs_.sync_dir(directory_part(a));
      return true;
    };
    if (name_recorded(from, entry, rename, note_record_failure)) return true;
    if (lock_error_ != 0 || errno != EXDEV) return false;
  }
  // Another file system: the long copy runs without the lock, while the
  // file is still under its own name.
  if (!copy_recorded(from, entry, copy_mode, note_record_failure)) return false;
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

bool kept_originals::keep_recorded(const std::string& from, kept_original& entry, bool may_link, int copy_mode,
                                   int* record_error) {
  if (record_error != nullptr) *record_error = 0;
  lock_error_ = 0;
  const auto note_record_failure = [&] {
    if (record_error != nullptr && *record_error == 0) *record_error = errno != 0 ? errno : EIO;
  };
  file_info before, target_dir;
  if (!fs_.stat(from, before, false)) return false;
  take_identity(entry, before);
  // Where the copy's place is known to lie on another file system no link
  // is even tried: the copy comes first, without the lock.
  if (fs_.stat(directory_part(entry.copy), target_dir) && target_dir.device != before.device) may_link = false;
  if (may_link) {
    const auto link = [&](const std::string& a, const std::string& b) { return fs_.link_noreplace(a, b); };
    if (name_recorded(from, entry, link, note_record_failure)) return true;
    const int err = errno;
    // Another file system, or one without hard links: a copy instead.
    if (lock_error_ != 0 || (err != EXDEV && err != EPERM && err != EOPNOTSUPP && err != EMLINK)) return false;
  }
  return copy_recorded(from, entry, copy_mode, note_record_failure);
}

bool kept_originals::copy_recorded(const std::string& from, kept_original& entry, int copy_mode,
                                   const std::function<void()>& note_record_failure) {
  // The long copy runs without the lock; it is recorded once complete and
  // on disk.
  if (!copy_file_exclusive(fs_, from, entry.copy, copy_mode)) return false;
  journal::lock held(journal_);
  if (!locked(held)) {
    const int err = errno;
    fs_.remove_file(entry.copy);
    errno = err;
    return false;
  }
  file_info copied;
  if (!fs_.stat(entry.copy, copied, false)) return false;
  take_identity(entry, copied);
  if (!record_locked(entry)) note_record_failure();
  return true;
}

bool kept_originals::update(const kept_original& entry) {
  journal::lock held(journal_);
  if (!locked(held)) return false;
  std::vector<kept_original> all = journal_.load();
  for (kept_original& e : all)
    if (e.id == entry.id && e.copy == entry.copy) e = entry;
  return journal_.save(std::move(all));
}

std::vector<kept_original> kept_originals::list(const std::string& store, std::vector<refused_original>* not_offered,
                                                bool write_back) {
  // A reader that may change nothing takes no lock: the journal is
  // replaced whole, so it reads one version or the next.
  std::optional<journal::lock> held;
  if (write_back) held.emplace(journal_);
  const bool may_write = held && locked(*held);
  std::vector<kept_original> all = journal_.load();
  const store_identity id = identify_store(fs_, store);
  const std::string& key = id.directory;

  // Copies an earlier version left beside their folder files are recorded
  // now, so they get numbers; a name the journal already gives to another
  // file is no such copy.
  std::set<std::string> named;
  std::set<std::pair<std::uint64_t, std::uint64_t>> known;
  for (const kept_original& e : all) {
    named.insert(e.copy);
    // Only a copy still there counts: a deleted one's inode may have been
    // given to a new file since.
    file_info now;
    if (e.inode != 0 && fs_.stat(e.copy, now, false) && is_recorded_file(e, now)) known.insert({e.device, e.inode});
  }
  std::vector<kept_original> beside, adopted;
  find_copies_beside(fs_, key, key, "", beside);
  std::vector<refused_original> refused;
  for (kept_original& e : beside) {
    // A recorded copy seen through another path into the store (a link, a
    // bind mount) is the same file, not a new one.
    if (named.count(e.copy) != 0 || known.count({e.device, e.inode}) != 0) continue;
    e.id = 0;
    e.store_device = id.device;
    e.store_inode = id.inode;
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
    // A journal that cannot be locked or written still lists what it read.
    if (may_write && journal_.save(all)) all = journal_.load();
  }

  std::vector<kept_original> out;
  for (const kept_original& e : all) {
    if (!belongs_to(fs_, e, id)) continue;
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
  // Only reads: the journal is replaced whole, so no lock is needed.
  const store_identity of_store = identify_store(fs_, store);
  for (kept_original& e : journal_.load())
    if (e.id == id && belongs_to(fs_, e, of_store)) {
      out = std::move(e);
      return true;
    }
  return false;
}

bool kept_originals::restore(run_context& ctx, const kept_original& entry) {
  return restore_kept_original(ctx, *this, entry);
}

std::uint64_t kept_originals::discard(run_context& ctx, const std::vector<kept_original>& entries) {
  journal::lock held(journal_);
  if (!locked(held)) {
    ctx.fail("ERROR: cannot lock " + describe_error(lock_path(), lock_error_) + "; nothing deleted");
    return 0;
  }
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
  journal_.save(journal_.load());
  return freed;
}

std::string store_directory_of(const run_context& ctx, const mbox_folder& folder) {
  if (!ctx.store_directory.empty()) return store_key(ctx.store_directory);
  return store_key(root_of(folder).filename);
}

bool keep_original_recorded(run_context& ctx, const mbox_folder& folder, const std::string& tag,
                            const std::string& path, const std::string& copy, const std::string& partial, bool may_link,
                            kept_original& recorded) {
  // Nobody else may write to a kept original (it would no longer be
  // offered). A second name shares the folder file's bits, which the
  // rewrite's new file keeps: the old file loses those bits only once it
  // no longer has the folder's name (end_recorded_rewrite); a copy is
  // made without them.
  // The root stands for the store itself and has no folder file of its own
  // to record; a lone folder handed to the engine is kept unrecorded.
  if (folder.parent == nullptr) {
    recorded = kept_original{};
    recorded.copy = copy;
    if (may_link && ctx.fs.link_noreplace(path, copy)) return true;
    if (may_link && errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
    return copy_file_exclusive(ctx.fs, path, copy, 0600);
  }
  const std::string store = store_directory_of(ctx, folder);
  const store_identity id = identify_store(ctx.fs, store);
  kept_original e;
  e.store = store;
  e.store_device = id.device;
  e.store_inode = id.inode;
  e.folder = path_in_store(folder, store);
  // Full paths: the store may have been named relative to where this run
  // stands, and the entry must name the same files from anywhere.
  e.folder_file = platform::absolute_path(folder.filename);
  e.tag = tag;
  e.time = ctx.now();
  e.copy = platform::absolute_path(copy);
  e.state = rewrite_state::started;
  e.partial = platform::absolute_path(partial);
  e.pid = static_cast<std::int64_t>(::getpid());
  kept_originals journal(ctx.fs, ctx.journal_directory);
  int record_error = 0;
  const bool kept = journal.keep_recorded(path, e, may_link, 0600, &record_error);
  const int err = errno;
  if (kept && record_error != 0)
    ctx.fail_uncounted("Cannot record the kept original in " + describe_error(journal.journal_path(), record_error));
  if (!kept && journal.lock_error() != 0) {
    // A copy the journal cannot record is not made: the folder stays as it
    // is, and so would every folder after it, so the run stops here.
    const std::string why = "Cannot lock " + describe_error(journal.lock_path(), journal.lock_error());
    ctx.fail(why);
    throw operation_aborted(why);
  }
  recorded = std::move(e);
  errno = err;
  return kept;
}

void end_recorded_rewrite(run_context& ctx, kept_original& recorded) {
  if (recorded.id == 0) return;
  file_info info;
  if (ctx.fs.stat(recorded.copy, info, false) && info.is_file && (info.mode & written_by_others) != 0)
    ctx.fs.set_mode(recorded.copy, static_cast<int>(info.mode & ~written_by_others));
  recorded.state = rewrite_state::done;
  recorded.partial.clear();
  recorded.pid = 0;
  kept_originals journal(ctx.fs, ctx.journal_directory);
  // Unrecorded, the entry stays "started" and the next run tidies it as
  // one that did not finish; nothing is lost either way.
  if (!journal.update(recorded) && ctx.fs.exists(recorded.copy))
    ctx.fail_uncounted("Cannot record the kept original in " + describe_error(journal.journal_path(), errno));
}

void note_rewritten_original(run_context& ctx, const mbox_folder& folder, const std::string& copy) {
  ctx.rewritten_originals.push_back(
      {path_in_store(folder, store_directory_of(ctx, folder)), copy, ctx.fs.exists(copy)});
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
  const store_identity id = identify_store(fs_, store);
  for (const kept_original& e : journal_.load())
    if (belongs_to(fs_, e, id)) out.insert(e.copy);
  return out;
}

}  // namespace quorvane
