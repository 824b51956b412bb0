#pragma once
// The originals that rewrites keep, found again: every moved-aside copy is
// recorded in one journal in the user's data directory (all stores share
// it, each entry names its store), so a user can list a store's copies,
// put one back in place of the folder's current file, or delete them.
//
// The journal is a text file written whole into a new file, forced to disk
// and renamed over the old one; a lock file beside it keeps two programs
// from writing it at once. An entry whose copy is gone or no longer matches
// its recorded size and modification time is dropped at the next write.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct kept_original {
  std::string store;         // the Local Folders directory, no trailing '/'
  std::string folder;        // the folder's path in the store: "Inbox/Work"
  std::string folder_file;   // the folder's mbox file
  std::string tag;           // "beforecompact", "beforedeldup", "beforedelatt", "beforerestore", "beforecarry"
  std::time_t time = 0;      // when the original was moved aside
  std::string copy;          // where the original is now
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // 0 = not known yet: the size alone recognises it
  bool journaled = true;      // false: a copy found beside its folder file, left by an earlier version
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

  // Records a copy just moved aside. False (errno set) when the journal
  // could not be written; the copy itself is not affected.
  bool record(const kept_original& entry);

  // The store's kept originals, newest first: the journal's entries whose
  // copy is still there, and copies beside the store's folder files that
  // match the moved-aside naming. Stale entries are dropped from the journal.
  std::vector<kept_original> list(const std::string& store);

  // Puts `entry` back as its folder's file. The folder's current file, if
  // any, is kept in its turn (temporary directory or beside the folder, as
  // the backup mode says; never deleted) and recorded, so a restore can be
  // undone. No name is ever written over, and at every instant the folder's
  // name holds the old or the restored file while the other one is kept and
  // listed. Deletes the folder's index. Logs what it does; false after
  // logging and counting an error.
  bool restore(run_context& ctx, const kept_original& entry);

  // Deletes the copies (and the index Thunderbird may have made for a copy
  // kept beside its folder). Returns the bytes freed; failures are logged
  // and counted.
  std::uint64_t discard(run_context& ctx, const std::vector<kept_original>& entries);

 private:
  class lock;
  std::vector<kept_original> load();
  // Drops stale entries, adds `pending` ones as they are (their files are
  // about to appear), and writes the journal atomically.
  bool save(std::vector<kept_original> entries, const std::vector<kept_original>& pending = {});
  bool matches(const kept_original& entry);

  file_system& fs_;
  std::string directory_;
  std::string journal_;

 public:
  // The copies the journal records for `store`, as recorded: what a folder
  // listing must not take for folders. Only reads the journal (no lock: it
  // is replaced whole, so a reader sees one version or the next); no
  // directory is walked and nothing is written.
  std::set<std::string> kept_copies(const std::string& store);
};

// Hooks of the safe rewrite. After a folder's file was moved aside: records
// the copy (a failure to record is logged, the rewrite goes on).
void note_moved_original(run_context& ctx, const tmboxfolder& folder, const std::string& tag,
                         const std::string& copy);
// After a successful rewrite: remembers where the original went, for the
// run's closing lines.
void note_rewritten_original(run_context& ctx, const tmboxfolder& folder, const std::string& copy);
// The run's closing lines: where the original of each folder rewritten
// since the first `from` was kept, or that it was deleted.
void log_rewritten_originals(run_context& ctx, std::size_t from);

}  // namespace quorvane
