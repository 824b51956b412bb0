#pragma once
// The originals that rewrites keep, found again: every moved-aside copy is
// recorded in one journal in the user's data directory (all stores share
// it, each entry names its store), so a user can list a store's copies,
// put one back in place of the folder's current file, or delete them.
//
// The journal is a text file written whole into a new file, forced to disk
// and renamed over the old one; a lock file beside it keeps two programs
// from writing it at once. Each entry has a number that is never given to
// another, so "restore 7" means the same copy however the list changed.
//
// A copy is recognised by identity, not likeness: device, inode, size,
// modification time and owner must be those recorded, the owner must be
// the user and nobody else may write to it. A file planted under a
// recorded name in a shared directory is therefore never offered. An entry
// whose copy is gone is dropped at the next write.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct kept_original {
  std::uint64_t id = 0;     // never reused; 0 = not in the journal (yet)
  std::string store;        // the Local Folders directory, no trailing '/'
  std::string folder;       // the folder's path in the store: "Inbox/Work"
  std::string folder_file;  // the folder's mbox file
  std::string tag;          // "beforecompact", "beforedeldup", "beforedelatt", "beforerestore", "beforecarry"
  std::time_t time = 0;     // when the original was moved aside
  std::string copy;         // where the original is now
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // 0 = not known (an entry of an earlier version): the size alone recognises it
  // The copy's identity. Entries written by earlier versions have none
  // (inode 0): their size and time, and the owner and mode rules, decide.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;
  bool found_by_name = false;  // a copy found beside its folder file, left by an earlier version
};

// A recorded or found copy that is not offered, and why ("belongs to another user").
struct refused_original {
  kept_original entry;
  std::string reason;
};

// The operation a tag stands for: "compact", "remove duplicates", ...
std::string operation_of_tag(const std::string& tag);

// A directory path made absolute and without a trailing '/', as stores are compared.
std::string store_key(const std::string& directory);

class kept_originals {
 public:
  // `directory` holds the journal; by default the user's data directory.
  explicit kept_originals(file_system& fs, std::string directory = std::string());

  const std::string& journal_path() const { return journal_; }

  // Records a copy (given a new number). False (errno set) when the journal
  // could not be written; the copy itself is not affected.
  bool record(const kept_original& entry);

  // Moves `from` to `entry.copy`, never replacing anything there, so that
  // at every instant the file is under `from` or recorded under its new
  // name: the entry, with the file's identity, is recorded before the
  // rename, with the journal locked. Across file systems the copy (created
  // with `copy_mode`) is written first without the lock, which is then taken
  // to record it and remove `from`. False with errno set: nothing moved.
  // A journal that cannot be written does not stop the move; `record_error`,
  // when given, gets the reason (0 when recorded).
  bool move_recorded(const std::string& from, kept_original entry, int copy_mode = 0600, int* record_error = nullptr);

  // The store's kept originals, newest first: the journal's entries whose
  // copy is still the file recorded, and copies beside the store's folder
  // files that match the moved-aside naming (recorded now, so they get a
  // number). Entries whose copy is gone are dropped from the journal.
  // `not_offered`, when given, gets the store's copies that are there but
  // not offered, with the reason.
  std::vector<kept_original> list(const std::string& store, std::vector<refused_original>* not_offered = nullptr);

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
  class lock;
  std::vector<kept_original> load();
  // Drops entries whose copy is gone (and, where another entry names the
  // same file as it is now, those that do not match it), gives new
  // entries their numbers, and writes the journal atomically.
  // `pending` entries name files about to appear and are written as they are.
  bool save(std::vector<kept_original> entries, std::vector<kept_original> pending = {});
  // Records `entry` with the lock held, giving it a number if it has none.
  bool record_locked(kept_original& entry);

  file_system& fs_;
  std::string directory_;
  std::string journal_;
  std::uint64_t next_id_ = 1;  // as read by the last load()

 public:
  // The copies the journal records for `store`, as recorded: what a folder
  // listing must not take for folders. Only reads the journal (no lock: it
  // is replaced whole, so a reader sees one version or the next); no
  // directory is walked and nothing is written.
  std::set<std::string> kept_copies(const std::string& store);
};

// Hook of the safe rewrite: moves a folder's file (`path`) aside to
// `copy` with the journal locked, recording it (see move_recorded). A
// failure to record is logged and the rewrite goes on. False with errno
// set when the file could not be moved.
bool move_aside_recorded(run_context& ctx, const tmboxfolder& folder, const std::string& tag, const std::string& path,
                         const std::string& copy);
// After a successful rewrite: remembers where the original went, for the
// run's closing lines.
void note_rewritten_original(run_context& ctx, const tmboxfolder& folder, const std::string& copy);
// The run's closing lines: where the original of each folder rewritten
// since the first `from` was kept, or that it was deleted.
void log_rewritten_originals(run_context& ctx, std::size_t from);

}  // namespace quorvane
