#pragma once
// A file layer that kills its own process (SIGKILL, as a power cut or the
// out-of-memory killer would) just before its n-th operation. A test runs
// the same work in a child once for every n, so the kills fall before and
// after every step (every rename, every write of the journal) whatever the
// machine's speed.

#include <signal.h>

#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane::testing {

class killing_file_system : public file_system {
 public:
  // 0: never kills; only counts.
  explicit killing_file_system(long kill_before = 0) : kill_before_(kill_before) {}
  long calls() const { return calls_; }

  int open_read(const std::string& p) override { return tick(), file_system::open_read(p); }
  int create_new(const std::string& p, int mode) override { return tick(), file_system::create_new(p, mode); }
  ssize_t read(int fd, void* b, size_t n) override { return tick(), file_system::read(fd, b, n); }
  ssize_t write(int fd, const void* b, size_t n) override { return tick(), file_system::write(fd, b, n); }
  bool sync(int fd) override { return tick(), file_system::sync(fd); }
  std::int64_t seek(int fd, std::int64_t o) override { return tick(), file_system::seek(fd, o); }
  bool close(int fd) override { return tick(), file_system::close(fd); }
  bool rename_noreplace(const std::string& a, const std::string& b) override {
    return tick(), file_system::rename_noreplace(a, b);
  }
  bool rename_exchange(const std::string& a, const std::string& b) override {
    return tick(), file_system::rename_exchange(a, b);
  }
  bool rename_replace(const std::string& a, const std::string& b) override {
    return tick(), file_system::rename_replace(a, b);
  }
  bool link_noreplace(const std::string& a, const std::string& b) override {
    return tick(), file_system::link_noreplace(a, b);
  }
  bool remove_file(const std::string& p) override { return tick(), file_system::remove_file(p); }
  bool remove_dir(const std::string& p) override { return tick(), file_system::remove_dir(p); }
  bool make_dirs(const std::string& p, int mode) override { return tick(), file_system::make_dirs(p, mode); }
  bool stat(const std::string& p, file_info& out, bool follow) override {
    return tick(), file_system::stat(p, out, follow);
  }
  bool list_dir(const std::string& p, std::vector<dir_entry>& out) override {
    return tick(), file_system::list_dir(p, out);
  }
  bool sync_dir(const std::string& d) override { return tick(), file_system::sync_dir(d); }
  bool set_mode(const std::string& p, int mode) override { return tick(), file_system::set_mode(p, mode); }
  bool resolve_links(const std::string& p, std::string& out) override {
    return tick(), file_system::resolve_links(p, out);
  }
  bool set_mtime(int fd, std::int64_t s) override { return tick(), file_system::set_mtime(fd, s); }

 private:
  void tick() {
    if (++calls_ == kill_before_) ::raise(SIGKILL);
  }

  long kill_before_;
  long calls_ = 0;
};

}  // namespace quorvane::testing
