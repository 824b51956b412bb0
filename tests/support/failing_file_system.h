#pragma once
// A file layer that fails chosen operations on chosen files, so that tests
// can show what the engine does on a full disk, a rename refused, a file
// that cannot be created or removed, without needing a real broken disk
// (tests run as root, where permissions do not stop anything).
//
//   failing_file_system fs;
//   fs.fail_writes_after(4096, ENOSPC, "/Inbox");     // disk full after 4 KiB
//   fs.fail(fs_op::rename, EXDEV);                     // every rename crosses devices
//   fs.fail(fs_op::remove_file, EACCES, "Inbox_before", /*skip=*/0, /*times=*/1);

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane::testing {

enum class fs_op {
  open_read,
  create_new,
  read,
  write,
  sync,
  close,
  rename,  // matched against the source and the target
  link,    // a hard link; matched against the file and the new name
  remove_file,
  remove_dir,
  make_dirs,  // make_dir too
  stat,
  list_dir,
  sync_dir,
  set_mode,
};

class failing_file_system : public file_system {
 public:
  // Fails `op` with `err` on paths containing `path_contains` ("" = any),
  // after letting `skip` matching calls through, for `times` calls (-1 =
  // for ever). Operations on descriptors match the path they were opened with.
  void fail(fs_op op, int err, std::string path_contains = "", int skip = 0, int times = -1);
  // Writes to matching files succeed until `bytes` were written in total
  // (the write that crosses the limit is cut short), then fail with `err`.
  void fail_writes_after(std::uint64_t bytes, int err = ENOSPC, std::string path_contains = "");
  void clear();

  // Matching calls seen so far, failed or not.
  int calls(fs_op op) const;
  std::uint64_t bytes_written() const { return bytes_written_; }

  int open_read(const std::string& path) override;
  int create_new(const std::string& path, int mode) override;
  ssize_t read(int fd, void* buffer, size_t count) override;
  ssize_t write(int fd, const void* buffer, size_t count) override;
  bool sync(int fd) override;
  bool close(int fd) override;
  bool rename_noreplace(const std::string& from, const std::string& to) override;
  bool rename_exchange(const std::string& a, const std::string& b) override;
  bool rename_replace(const std::string& from, const std::string& to) override;
  bool link_noreplace(const std::string& from, const std::string& to) override;
  bool remove_file(const std::string& path) override;
  bool remove_dir(const std::string& path) override;
  bool make_dirs(const std::string& path, int mode) override;
  bool make_dir(const std::string& path, int mode) override;
  bool stat(const std::string& path, file_info& out, bool follow_links) override;
  bool list_dir(const std::string& path, std::vector<dir_entry>& out) override;
  bool sync_dir(const std::string& dir) override;
  bool set_mode(const std::string& path, int mode) override;

 private:
  struct rule {
    fs_op op;
    int err;
    std::string path_contains;
    int skip;
    int times;
  };
  // True (errno set) when this call is to fail.
  bool should_fail(fs_op op, const std::string& path, const std::string& other = std::string());
  std::string path_of(int fd) const;

  std::vector<rule> rules_;
  std::map<fs_op, int> calls_;
  std::map<int, std::string> open_paths_;
  bool limit_writes_ = false;
  std::uint64_t write_limit_ = 0;
  int write_err_ = ENOSPC;
  std::string write_path_;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace quorvane::testing
