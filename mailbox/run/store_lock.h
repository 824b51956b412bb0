#pragma once
// One lock per store among our own programs: a run that changes a store
// holds it exclusively, a run that only reads holds it shared. Without it a
// second run (another terminal, a scheduled job, the desktop application)
// lists the folders while the first has one moved aside, takes the
// moved-aside copy for a folder and rewrites it.
//
// The lock is the hidden file ".quorvane-lock" in the store's directory
// (Thunderbird ignores names that start with '.'), taken with flock, so the
// system drops it when its process ends, however it ends. The file names
// its holders (process id and command), so that a run that finds the store
// taken can say by whom. The last holder removes the file again.
//
// Another file name gives another lock with the same rules, apart from the
// runs' (the desktop application marks the stores its windows show).

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane {

enum class lock_kind { shared, exclusive };

// A run that holds a store's lock, as the lock file names it.
struct lock_holder {
  long pid = 0;
  lock_kind kind = lock_kind::exclusive;
  std::string command;  // printable: control bytes became '?'
};

class store_lock {
 public:
  static constexpr const char* file_name = ".quorvane-lock";

  store_lock() = default;
  store_lock(store_lock&& other) noexcept;
  store_lock& operator=(store_lock&& other) noexcept;
  store_lock(const store_lock&) = delete;
  store_lock& operator=(const store_lock&) = delete;
  ~store_lock() { release(); }

  // Tries once, without waiting. `command` names this run for others
  // ("quorvane-cli compact"); `name` is the lock file's name.
  static store_lock try_take(file_system& fs, const std::string& directory, lock_kind kind, const std::string& command,
                             const std::string& name = file_name);
  // Tries until it is granted, an error stops it, `wait` has passed, or
  // `keep_waiting` (asked after each refusal, with it) says no.
  static store_lock take(file_system& fs, const std::string& directory, lock_kind kind, const std::string& command,
                         std::chrono::milliseconds wait,
                         const std::function<bool(const store_lock& refused)>& keep_waiting = {},
                         const std::string& name = file_name);

  // The run may go on: the lock is held, or a reading run found a store
  // where it cannot create the lock file (nothing can change it there).
  bool granted() const { return granted_; }
  // Another run of ours holds the store.
  bool busy() const { return busy_; }
  // Granted shared while another holder had it too (false when the lock
  // file could only be read, as then nobody can be asked).
  bool shared_with_others() const { return shared_with_others_; }
  // Whether another holder has the lock now (a shared lock only: an
  // exclusive one has no others). Asked of the lock itself, not of the
  // names in its file, which may name processes long gone.
  bool shared_now() const;
  // The runs that hold it, as far as the lock file tells (when busy).
  const std::vector<lock_holder>& holders() const { return holders_; }
  // Why it was not granted: "another Quorvane run is changing this store
  // (process 1234, quorvane-cli compact)", or the lock file and the
  // system's reason.
  const std::string& refusal() const { return refusal_; }
  // The refusal as both front ends tell it: for a busy store, with what to do.
  std::string advice() const { return busy_ ? refusal_ + "; try again when it has ended" : refusal_; }

  // Gives the lock up now (the destructor does it too).
  void release();

 private:
  file_system* fs_ = nullptr;
  std::string path_;
  int fd_ = -1;
  lock_kind kind_ = lock_kind::shared;
  bool granted_ = false;
  bool busy_ = false;
  bool shared_with_others_ = false;
  std::vector<lock_holder> holders_;
  std::string refusal_;
};

// The holders named in a lock file's text whose processes still live.
std::vector<lock_holder> parse_lock_holders(const std::string& text);

}  // namespace quorvane
