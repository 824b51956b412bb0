/*
 * Whole-file copy and move over file_system calls: copy_blocks is the shared loop,
 * copy_file_exclusive adds exclusive creation, fsync and cleanup, and move_file_noreplace renames
 * in place, copying and removing the source only across file systems.
 */
#include "mailbox/io/file_copy.h"

#include <cerrno>
#include <memory>

namespace quorvane {

namespace {

constexpr std::size_t copy_block = 1 << 20;

}  // namespace

copy_outcome copy_blocks(file_system& fs, int in, int out, const copy_hook& keep_going) {
  std::unique_ptr<char[]> buffer(new char[copy_block]);
  std::uint64_t copied = 0;
  std::uint64_t handed_to_disk = 0;  // see file_system::start_writeback
  for (;;) {
    if (keep_going && !keep_going(copied)) return copy_outcome::stopped;
    const ssize_t n = fs.read(in, buffer.get(), copy_block);
    if (n < 0) return copy_outcome::failed;
    if (n == 0) return copy_outcome::copied;
    if (!fs.write_all(out, buffer.get(), static_cast<std::size_t>(n))) return copy_outcome::failed;
    copied += static_cast<std::uint64_t>(n);
    // Every 8 MiB since the last hand-off, e.g. copied 8 MiB with handed_to_disk 0, writeback of
    // bytes 0 to 8 MiB starts without waiting.
    if (copied - handed_to_disk >= 8 * copy_block) {
      fs.start_writeback(out, handed_to_disk, copied - handed_to_disk);
      handed_to_disk = copied;
    }
  }
}

bool copy_file_exclusive(file_system& fs, const std::string& from, const std::string& to, int mode,
                         const copy_hook& keep_going) {
  unique_fd in(fs, fs.open_read(from));
  if (!in.valid()) return false;
  unique_fd out(fs, fs.create_new(to, mode));
  if (!out.valid()) return false;
  const copy_outcome outcome = copy_blocks(fs, in.get(), out.get(), keep_going);
  bool ok = outcome == copy_outcome::copied;
  // errno is taken now, before sync, close or remove can overwrite it.
  int err = outcome == copy_outcome::stopped ? ECANCELED : errno;
  // On disk before the caller may delete the source.
  if (ok && !fs.sync(out.get())) {
    ok = false;
    err = errno;
  }
  // close can report a deferred write error, so it counts only if nothing failed earlier.
  if (!out.close() && ok) {
    ok = false;
    err = errno;
  }
  in.close();
  if (!ok) {
    fs.remove_file(to);
    errno = err;
    return false;
  }
  // Persists the new directory entry; an empty directory_part means the current directory.
  fs.sync_dir(directory_part(to));
  return true;
}

bool move_file_noreplace(file_system& fs, const std::string& from, const std::string& to, int copy_mode) {
  if (fs.rename_noreplace(from, to)) {
    fs.sync_dir(directory_part(to));
    if (directory_part(to) != directory_part(from)) fs.sync_dir(directory_part(from));
    return true;
  }
  // Only a cross-device error falls back to copying; EEXIST and other errors are returned as they
  // are.
  if (errno != EXDEV) return false;
  if (!copy_file_exclusive(fs, from, to, copy_mode)) return false;
  if (!fs.remove_file(from)) {
    // Two copies would leave a rewrite finding its own original still in
    // place; the copy goes and the move is reported as failed.
    const int err = errno;
    fs.remove_file(to);
    errno = err;
    return false;
  }
  fs.sync_dir(directory_part(from));
  return true;
}

}  // namespace quorvane
