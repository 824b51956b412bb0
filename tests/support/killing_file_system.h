#pragma once
// A file layer that kills its own process (SIGKILL, as a power cut or the
// out-of-memory killer would) just before its n-th operation. A test runs
// the same work in a child once for every n, so the kills fall before and
// after every step (every rename, every write of the journal) whatever the
// machine's speed.

#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane::testing {

// `base` is the file layer it passes every call on to.
template <class base = file_system>
class basic_killing_file_system : public base {
 public:
  // 0: never kills; only counts.
  explicit basic_killing_file_system(long kill_before = 0) : kill_before_(kill_before) {}
  long calls() const { return calls_; }

  int open_read(const std::string& p) override { return tick(), base::open_read(p); }
  int create_new(const std::string& p, int mode) override { return tick(), base::create_new(p, mode); }
  ssize_t read(int fd, void* b, size_t n) override { return tick(), base::read(fd, b, n); }
  ssize_t write(int fd, const void* b, size_t n) override { return tick(), base::write(fd, b, n); }
  bool sync(int fd) override { return tick(), base::sync(fd); }
  std::int64_t seek(int fd, std::int64_t o) override { return tick(), base::seek(fd, o); }
  bool close(int fd) override { return tick(), base::close(fd); }
  bool rename_noreplace(const std::string& a, const std::string& b) override {
    return tick(), base::rename_noreplace(a, b);
  }
  bool rename_exchange(const std::string& a, const std::string& b) override {
    return tick(), base::rename_exchange(a, b);
  }
  bool rename_replace(const std::string& a, const std::string& b) override {
    return tick(), base::rename_replace(a, b);
  }
  bool link_noreplace(const std::string& a, const std::string& b) override {
    return tick(), base::link_noreplace(a, b);
  }
  bool remove_file(const std::string& p) override { return tick(), base::remove_file(p); }
  bool remove_dir(const std::string& p) override { return tick(), base::remove_dir(p); }
  bool make_dirs(const std::string& p, int mode) override { return tick(), base::make_dirs(p, mode); }
  bool make_dir(const std::string& p, int mode) override { return tick(), base::make_dir(p, mode); }
  bool stat(const std::string& p, file_info& out, bool follow) override { return tick(), base::stat(p, out, follow); }
  bool list_dir(const std::string& p, std::vector<dir_entry>& out) override { return tick(), base::list_dir(p, out); }
  bool sync_dir(const std::string& d) override { return tick(), base::sync_dir(d); }
  bool set_mode(const std::string& p, int mode) override { return tick(), base::set_mode(p, mode); }
  bool set_owner(const std::string& p, std::uint32_t owner, std::uint32_t group) override {
    return tick(), base::set_owner(p, owner, group);
  }
  bool resolve_links(const std::string& p, std::string& out) override { return tick(), base::resolve_links(p, out); }
  bool set_mtime(int fd, std::int64_t s) override { return tick(), base::set_mtime(fd, s); }

 private:
  void tick() {
    if (++calls_ == kill_before_) ::raise(SIGKILL);
  }

  long kill_before_;
  std::atomic<long> calls_{0};
};

using killing_file_system = basic_killing_file_system<>;

}  // namespace quorvane::testing
