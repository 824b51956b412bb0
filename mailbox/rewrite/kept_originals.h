#pragma once
// The originals that rewrites keep, found again: every moved-aside copy is
// recorded in the journal (ops/journal), so a user can list a store's
// copies, put one back in place of the folder's current file (ops/restore),
// or delete them.
//
// A copy is recognised by identity, not likeness: device, inode, size,
// modification time and owner must be those recorded, the owner must be
// the user and nobody else may write to it. A file planted under a
// recorded name in a shared directory is therefore never offered. An entry
// whose copy is gone is dropped at the next write.
//
// Every change to the journal is made with its lock held; a lock that
// cannot be taken stops the change (nothing is moved, restored or deleted
// unrecorded) and is reported as an error.

#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/rewrite/journal.h"
#include "mailbox/run/run_context.h"
#include "mailbox/run/store_root.h"

namespace quorvane {

// A recorded or found copy that is not offered, and why ("belongs to another user").
struct refused_original {
  kept_original entry;
  std::string reason;
};

// Nobody but the owner may write to a kept original: a file others can
// write to is not offered, so a file loses these bits before it becomes one.
constexpr std::uint32_t written_by_others = 022;

// The operation a tag stands for: "compact", "remove duplicates", ...
std::string operation_of_tag(const std::string& tag);

// A directory path made absolute and without a trailing '/', as stores are compared.
std::string store_key(const std::string& directory);

// Whether the entry was kept from `store`: by the store's identity, or for
// entries of earlier versions by its path, as written or as it leads now.
bool belongs_to(file_system& fs, const kept_original& e, const store_identity& store);

class kept_originals {
 public:
  // `directory` holds the journal: the run context's journal_directory.
  kept_originals(file_system& fs, const std::string& directory);

  const std::string& journal_path() const { return journal_.path(); }
  // The journal itself, for the steps of a restore.
  quorvane::journal& records() { return journal_; }
  // The reason the last change could not take the journal's lock (0: it
  // could); with "Cannot lock " + describe_error(lock_path(), ...) it makes
  // the error line.
  int lock_error() const { return lock_error_; }
  const std::string& lock_path() const { return journal_.lock_path(); }

  // Records a copy (given a new number). False (errno set) when the journal
  // could not be locked or written; the copy itself is not affected.
  bool record(const kept_original& entry);

  // Moves `from` to `entry.copy`, never replacing anything there, so that
  // at every instant the file is under `from` or recorded under its new
  // name: the entry, with the file's identity, is recorded before the
  // rename, with the journal locked. Across file systems the copy (created
  // with `copy_mode`) is written first without the lock, which is then taken
  // to record it and remove `from`. False with errno set: nothing moved;
  // lock_error() tells a journal that could not be locked. A journal that
  // cannot be written does not stop the move; `record_error`, when given,
  // gets the reason (0 when recorded).
  bool move_recorded(const std::string& from, kept_original entry, int copy_mode = 0600, int* record_error = nullptr);

  // Keeps the file at `from` as `entry.copy` while it stays where it is:
  // a second name of the same file where `may_link` and the copy's place
  // lies on the same file system (nothing is copied), else a copy created
  // exclusively with `copy_mode` and forced to disk. Never replaces
  // anything. The entry, with the identity of what it names, is recorded
  // with the journal locked before the name appears (a copy is recorded
  // once it is complete). False with errno set: nothing kept; lock_error()
  // tells a journal that could not be locked. `record_error` as for
  // move_recorded. `entry` gets the number and identity recorded.
  bool keep_recorded(const std::string& from, kept_original& entry, bool may_link, int copy_mode = 0600,
                     int* record_error = nullptr);

  // Writes `entry` again as it is now (a new state), with the lock held.
  bool update(const kept_original& entry);

  // The store's kept originals, newest first: the journal's entries whose
  // copy is still the file recorded, and copies beside the store's folder
  // files that match the moved-aside naming (recorded now, so they get a
  // number). Entries whose copy is gone are dropped from the journal.
  // Without the lock nothing is written, and what was read is listed.
  // `not_offered`, when given, gets the store's copies that are there but
  // not offered, with the reason. Without `write_back` the journal is only
  // read: copies found beside their folders are listed unnumbered.
  std::vector<kept_original> list(const std::string& store, std::vector<refused_original>* not_offered = nullptr,
                                  bool write_back = true);

  // The store's journal entry numbered `id`, offered or not; false when
  // there is none.
  bool find(const std::string& store, std::uint64_t id, kept_original& out);

  // Why the entry's copy is not offered ("is gone", "belongs to another
  // user", ...), or "" when it is the file recorded and safe to use.
  std::string why_not_offered(const kept_original& entry);

  // Puts `entry` back as its folder's file. The folder's current file, if
  // any, is kept in its turn (temporary directory or beside the folder, as
  // the backup mode says; never deleted) and recorded, so a restore can be
  // undone. No name is ever written over, and at every instant the folder's
  // name holds the old or the restored file while the other one is kept and
  // listed. The restored file takes the mode of the file it replaces.
  // Deletes the folder's index. Logs what it does; false after logging and
  // counting an error, or (nothing changed, no error counted) when the run
  // was cancelled before the folder's name changed; a cancel that comes
  // later does not stop it.
  bool restore(run_context& ctx, const kept_original& entry);

  // Deletes the copies (and the index Thunderbird may have made for a copy
  // kept beside its folder). A cancel stops it between two files; the log
  // then lists what was deleted and what was kept. Returns the bytes freed;
  // failures are logged and counted.
  std::uint64_t discard(run_context& ctx, const std::vector<kept_original>& entries);

 private:
  // Takes the journal's lock; when it cannot be had, notes why in
  // lock_error() and leaves it in errno.
  bool locked(journal::lock& held);
  // Records `entry` with the lock held, giving it a number if it has none.
  bool record_locked(kept_original& entry);
  // Gives the file at `from` the name `entry.copy` through `give_name` (a
  // rename or a hard link: both keep the file's identity), with the journal
  // locked and the entry recorded first, so from the instant the name
  // appears the entry names it. Never over another file. False with errno
  // set when no name was made (the entry goes again); lock_error() tells
  // a journal that could not be locked.
  bool name_recorded(const std::string& from, kept_original& entry,
                     const std::function<bool(const std::string&, const std::string&)>& give_name,
                     const std::function<void()>& note_record_failure);
  // Copies `from` to `entry.copy` without the lock, then records the copy
  // with it; false (errno set) with nothing left at `entry.copy`.
  bool copy_recorded(const std::string& from, kept_original& entry, int copy_mode,
                     const std::function<void()>& note_record_failure);

  file_system& fs_;
  quorvane::journal journal_;
  int lock_error_ = 0;

 public:
  // The copies the journal records for `store`, as recorded: what a folder
  // listing must not take for folders. Only reads the journal (no lock: it
  // is replaced whole, so a reader sees one version or the next); no
  // directory is walked and nothing is written.
  std::set<std::string> kept_copies(const std::string& store);
};

// Keeps the original of a folder's file (`path`) at `copy` before a
// rewrite writes the new file to `partial` (see keep_recorded), recorded
// in the run's journal as a rewrite started by this process. A failure to
// write the journal is logged and the rewrite goes on. A journal that
// cannot be locked is an error: logged and counted, nothing kept, and the
// run stops (operation_aborted). False with errno set when the original
// could not be kept. `recorded` gets the entry.
bool keep_original_recorded(run_context& ctx, const mbox_folder& folder, const std::string& tag,
                            const std::string& path, const std::string& copy, const std::string& partial, bool may_link,
                            kept_original& recorded);
// Records that the rewrite which kept `recorded` has ended (the new file
// has the folder's name, or the rewrite was given up and its copy removed).
void end_recorded_rewrite(run_context& ctx, kept_original& recorded);
// The store's top directory for the run: what the front end found, else
// the top of the folder tree.
std::string store_directory_of(const run_context& ctx, const mbox_folder& folder);
// After a successful rewrite: remembers where the original went, for the
// run's closing lines.
void note_rewritten_original(run_context& ctx, const mbox_folder& folder, const std::string& copy);
// The run's closing lines: where the original of each folder rewritten
// since the first `from` was kept, or that it was deleted.
void log_rewritten_originals(run_context& ctx, std::size_t from);

}  // namespace quorvane
