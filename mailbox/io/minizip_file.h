#pragma once
// An archive file as minizip sees it: reads, writes, positions and seeks go
// to our descriptor through the file layer, so that tests can make them
// fail and the first failure's errno is kept for the message. The
// descriptor belongs to the caller, who closes it.

#include <minizip/ioapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "mailbox/io/file_system.h"

namespace quorvane {

struct minizip_file {
  file_system& fs;
  int fd = -1;
  std::uint64_t position = 0;
  std::uint64_t size = 0;
  int error_number = 0;
  // The archive up to here is being written to disk already (see
  // file_system::start_writeback): its sync at the end then waits for little.
  std::uint64_t handed_to_disk = 0;
  // After a stop nothing more reaches the file: an unfinished archive stays
  // as it was for the caller to delete.
  bool abandoned = false;

  zlib_filefunc64_def functions() {
    zlib_filefunc64_def def{};
    def.zopen64_file = [](voidpf opaque, const void*, int) -> voidpf { return opaque; };
    def.zread_file = read;
    def.zwrite_file = write;
    def.ztell64_file = [](voidpf, voidpf stream) -> ZPOS64_T { return self(stream).position; };
    def.zseek64_file = seek;
    def.zclose_file = [](voidpf, voidpf) { return 0; };
    def.zerror_file = [](voidpf, voidpf stream) { return self(stream).error_number; };
    def.opaque = this;
    return def;
  }

 private:
  static minizip_file& self(voidpf stream) { return *static_cast<minizip_file*>(stream); }
  void note_error() {
    if (error_number == 0) error_number = errno;
  }

  static uLong read(voidpf, voidpf stream, void* buffer, uLong length) {
    minizip_file& f = self(stream);
    auto* out = static_cast<char*>(buffer);
    uLong done = 0;
    while (done < length) {
      const ssize_t n = f.fs.read(f.fd, out + done, length - done);
      if (n < 0) {
        f.note_error();
        break;
      }
      if (n == 0) break;
      done += static_cast<uLong>(n);
    }
    f.position += done;
    return done;
  }
  static uLong write(voidpf, voidpf stream, const void* buffer, uLong length) {
    minizip_file& f = self(stream);
    if (f.abandoned) return length;
    std::size_t done = 0;
    if (!f.fs.write_all(f.fd, static_cast<const char*>(buffer), length, &done)) f.note_error();
    f.position += done;
    f.size = std::max(f.size, f.position);
    constexpr std::uint64_t writeback_step = 8 << 20;
    if (f.size - f.handed_to_disk >= writeback_step) {
      f.fs.start_writeback(f.fd, f.handed_to_disk, f.size - f.handed_to_disk);
      f.handed_to_disk = f.size;
    }
    return static_cast<uLong>(done);
  }
  static long seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    minizip_file& f = self(stream);
    if (f.abandoned) return 0;
    std::int64_t target = static_cast<std::int64_t>(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) target += static_cast<std::int64_t>(f.position);
    if (origin == ZLIB_FILEFUNC_SEEK_END) target += static_cast<std::int64_t>(f.size);
    if (target < 0 || f.fs.seek(f.fd, target) < 0) {
      f.note_error();
      return -1;
    }
    f.position = static_cast<std::uint64_t>(target);
    return 0;
  }
};

}  // namespace quorvane
