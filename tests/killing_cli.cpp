// quorvane-cli whose file layer kills its own process with SIGKILL, as a
// power cut or the out-of-memory killer would, just before its n-th
// operation: n from QUORVANE_KILL_BEFORE (unset or 0: never). With
// QUORVANE_COUNT_TO set, the number of operations made is written to that
// file when the run ends. Built only with the tests; never installed.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "cli/counting_file_system.h"
#include "cli/main_entry.h"
#include "mailbox/run/stop_signals.h"

namespace {

using quorvane::dir_entry;
using quorvane::file_info;
using quorvane::file_system;

class killing_file_system : public quorvane::cli::counting_file_system {
 public:
  explicit killing_file_system(long kill_before) : kill_before_(kill_before) {}
  long calls() const { return calls_; }

  int open_read(const std::string& p) override { return tick(), file_system::open_read(p); }
  int create_new(const std::string& p, int mode) override { return tick(), file_system::create_new(p, mode); }
  ssize_t read(int fd, void* b, size_t n) override { return tick(), counting_file_system::read(fd, b, n); }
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
  bool set_owner(const std::string& p, std::uint32_t owner, std::uint32_t group) override {
    return tick(), file_system::set_owner(p, owner, group);
  }
  bool resolve_links(const std::string& p, std::string& out) override {
    return tick(), file_system::resolve_links(p, out);
  }
  bool set_mtime(int fd, std::int64_t s) override { return tick(), file_system::set_mtime(fd, s); }

 private:
  void tick() {
    if (++calls_ == kill_before_) ::raise(SIGKILL);
  }

  long kill_before_;
  std::atomic<long> calls_{0};
};

}  // namespace

int main(int argc, char** argv) {
  quorvane::platform::install_stop_signals();
  const char* kill = std::getenv("QUORVANE_KILL_BEFORE");
  killing_file_system fs(kill != nullptr ? std::atol(kill) : 0);
  const int rc = quorvane::cli::main_entry(argc, argv, {}, &fs);
  if (const char* count_to = std::getenv("QUORVANE_COUNT_TO")) {
    if (FILE* f = std::fopen(count_to, "w")) {
      std::fprintf(f, "%ld\n", fs.calls());
      std::fclose(f);
    }
  }
  return rc;
}
