#pragma once
// The journal of kept originals on disk: its entries, its text format, the
// lock that keeps two of our programs from writing it at once, and its
// atomic save. One journal serves every store; each entry names its store.
//
// The journal is a text file written whole into a new file, forced to disk
// and renamed over the old one, so a reader without the lock sees one
// version or the next. Each entry has a number that is never given to
// another, so "restore 7" means the same copy however the list changed.

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane {

// Where the rewrite that kept an original stands.
enum class rewrite_state {
  done,         // the rewrite ended (or the copy was kept otherwise)
  started,      // the new file is being written; the folder still holds the original
  interrupted,  // found started after its run had gone: the run did not finish
};

// A folder file a split made beside the folder it cut, as it was once
// renamed in: restore and the tidying of a split that did not finish
// remove it only while it is still that file.
struct made_file {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;  // 0: named before it was written, not yet in place
};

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
  // The store's identity (device and inode of its directory), so that every
  // path that reaches the store (a link, a bind mount) finds its entries.
  // 0: an entry of an earlier version, matched by the store's path.
  std::uint64_t store_device = 0;
  std::uint64_t store_inode = 0;
  rewrite_state state = rewrite_state::done;
  // While started: the hidden file the new folder file is written to, and
  // the process writing it.
  std::string partial;
  std::int64_t pid = 0;
  // A split: the folder files it makes, named before the first of them is
  // written, and the folder's file as the split found it (device, inode),
  // which tells a split that took effect from one that never did.
  std::vector<made_file> made;
  std::uint64_t source_device = 0;
  std::uint64_t source_inode = 0;
};

// Gives the entry the identity of the file `info` describes.
void take_identity(kept_original& e, const file_info& info);
// Whether `info` is the file the entry recorded. Entries of earlier
// versions know only the size and time (the time not always).
bool is_recorded_file(const kept_original& e, const file_info& info);

class journal {
 public:
  // `directory` holds the journal and its lock file; it is made (owner
  // only) when it is missing.
  journal(file_system& fs, const std::string& directory);

  const std::string& path() const { return path_; }
  const std::string& lock_path() const { return lock_path_; }

  // Holds the journal's lock file exclusively for its lifetime, waiting
  // for another holder. Only a holder may write the journal: a lock that
  // cannot be taken leaves held() false and the reason in error().
  class lock {
   public:
    explicit lock(journal& owner);
    ~lock();
    lock(const lock&) = delete;
    lock& operator=(const lock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

   private:
    int fd_ = -1;
    int error_ = 0;
  };

  // The entries as written; the lock is not needed to read. Also reads the
  // next number to give (see take_number).
  std::vector<kept_original> load();

  // Writes the journal atomically, with the lock held. Drops entries whose
  // copy is gone (and, where another entry names the same file as it is
  // now, those that do not match it) and gives new entries their numbers.
  // `pending` entries name files about to appear and are written as they
  // are. False with errno set; the journal is then as it was.
  bool save(std::vector<kept_original> entries, std::vector<kept_original> pending = {});

  // A number never given before, as read by the last load().
  std::uint64_t take_number() { return next_id_++; }

 private:
  file_system& fs_;
  std::string directory_;
  std::string path_;
  std::string lock_path_;
  std::uint64_t next_id_ = 1;
};

}  // namespace quorvane
