#pragma once
// One read-only file held in memory, so a fuzz input reaches the folder
// scan without a trip through the disk for every run.

#include <cerrno>
#include <cstring>
#include <string>

#include "mailbox/io/file_system.h"

namespace quorvane::fuzzing {

class memory_file_system : public file_system {
 public:
  memory_file_system(std::string path, const std::uint8_t* data, std::size_t size)
      : path_(std::move(path)), data_(reinterpret_cast<const char*>(data)), size_(size) {}

  int open_read(const std::string& path) override {
    if (path != path_) {
      errno = ENOENT;
      return -1;
    }
    offset_ = 0;
    return 3;
  }
  ssize_t read(int, void* buffer, size_t count) override {
    const std::size_t n = std::min(count, size_ - offset_);
    std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }
  bool close(int) override { return true; }
  bool stat(const std::string& path, file_info& out, bool) override {
    out = file_info{};
    if (path != path_) {
      errno = ENOENT;
      return false;
    }
    out.exists = out.is_file = true;
    out.size = size_;
    out.mode = 0600;
    return true;
  }

 private:
  std::string path_;
  const char* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
};

}  // namespace quorvane::fuzzing
