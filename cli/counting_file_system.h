#pragma once
// The real file system, counting the bytes read through it: what the
// progress line shows as done. Every operation reads its folder files
// through the run's file layer, the ZIP backup from several threads.

#include <atomic>
#include <cstdint>

#include "mailbox/io/file_system.h"

namespace quorvane::cli {

class counting_file_system : public file_system {
 public:
  ssize_t read(int fd, void* buffer, size_t count) override {
    const ssize_t n = file_system::read(fd, buffer, count);
    if (n > 0) bytes_read_ += n;
    return n;
  }
  std::int64_t bytes_read() const { return bytes_read_; }

 private:
  std::atomic<std::int64_t> bytes_read_{0};
};

}  // namespace quorvane::cli
