/*
 * Makes chosen calls of the real file layer fail with a chosen errno. Every override first asks
 * should_fail(), which counts the call by kind and walks the rules in the order fail() added them.
 * Calls on a descriptor are matched by the path remembered when open_read() or create_new()
 * returned it, and close() forgets that path. A byte budget set by fail_writes_after() shortens
 * and then refuses writes to matching files, checked after the rules. When nothing fires, the call
 * goes to file_system unchanged.
 */
#include "support/failing_file_system.h"

#include <cerrno>

namespace quorvane::testing {

namespace {
// An empty fragment matches every path, including the empty path that path_of() gives for an
// unknown descriptor; a non-empty fragment never matches that empty path.
bool matches(const std::string& path, const std::string& part) {
  return part.empty() || path.find(part) != std::string::npos;
}
}  // namespace

void failing_file_system::fail(fs_op op, int err, std::string path_contains, int skip, int times) {
  // Rules are only appended, never merged, so two rules for the same operation both stay active.
  rules_.push_back({op, err, std::move(path_contains), skip, times});
}

void failing_file_system::fail_writes_after(std::uint64_t bytes, int err, std::string path_contains) {
  limit_writes_ = true;
  write_limit_ = bytes;
  write_err_ = err;
  write_path_ = std::move(path_contains);
  // The count restarts at zero, so the budget covers only writes made after this call; a second
  // call replaces the first budget.
  bytes_written_ = 0;
}

void failing_file_system::clear() {
  rules_.clear();
  limit_writes_ = false;
  // Call counts and remembered descriptors are kept.
  bytes_written_ = 0;
}

int failing_file_system::calls(fs_op op) const {
  const auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

bool failing_file_system::should_fail(fs_op op, const std::string& path, const std::string& other) {
  // The count goes up before any rule is consulted, so calls() includes failed calls and calls
  // that no rule matched.
  ++calls_[op];
  for (auto& r : rules_) {
    // A rule with times 0 is used up. A negative times is never decremented, so -1 fails for ever.
    if (r.op != op || r.times == 0) continue;
    // A two-path call matches if either path contains the fragment, so a rule on
    // ".Inbox.quorvane-new" fires for a rename from that file onto the folder.
    if (!matches(path, r.path_contains) && (other.empty() || !matches(other, r.path_contains))) continue;
    // A skipped call continues the walk, so a later rule can still fail this same call. Example:
    // skip=1, times=1 lets the first matching call through, fails the second, and passes all later
    // ones.
    if (r.skip > 0) {
      --r.skip;
      continue;
    }
    if (r.times > 0) --r.times;
    // The wrapper returns its failure value with errno holding the rule's error, as a failed
    // system call would leave it.
    errno = r.err;
    return true;
  }
  return false;
}

std::string failing_file_system::path_of(int fd) const {
  const auto it = open_paths_.find(fd);
  return it == open_paths_.end() ? std::string() : it->second;
}

int failing_file_system::open_read(const std::string& path) {
  if (should_fail(fs_op::open_read, path)) return -1;
  const int fd = file_system::open_read(path);
  // Only descriptors that really opened are remembered, which lets later read, write, sync and
  // close calls be matched by path.
  if (fd >= 0) open_paths_[fd] = path;
  return fd;
}

int failing_file_system::create_new(const std::string& path, int mode) {
  if (should_fail(fs_op::create_new, path)) return -1;
  const int fd = file_system::create_new(path, mode);
  if (fd >= 0) open_paths_[fd] = path;
  return fd;
}

ssize_t failing_file_system::read(int fd, void* buffer, size_t count) {
  if (should_fail(fs_op::read, path_of(fd))) return -1;
  return file_system::read(fd, buffer, count);
}

ssize_t failing_file_system::write(int fd, const void* buffer, size_t count) {
  const std::string path = path_of(fd);
  if (should_fail(fs_op::write, path)) return -1;
  // With no rule firing, a write to a matching file is cut to the budget that is left. Example:
  // limit 300 with 250 already written passes a 100-byte write on as 50 bytes; the next write sees
  // 300 >= 300 and fails with write_err_.
  if (limit_writes_ && matches(path, write_path_)) {
    if (bytes_written_ >= write_limit_) {
      errno = write_err_;
      return -1;
    }
    if (bytes_written_ + count > write_limit_) count = static_cast<size_t>(write_limit_ - bytes_written_);
  }
  const ssize_t n = file_system::write(fd, buffer, count);
  // Only bytes the base layer reports as written count, so a failed real write uses no budget.
  if (n > 0 && limit_writes_ && matches(path, write_path_)) bytes_written_ += static_cast<std::uint64_t>(n);
  return n;
}

bool failing_file_system::sync(int fd) {
  if (should_fail(fs_op::sync, path_of(fd))) return false;
  return file_system::sync(fd);
}

bool failing_file_system::close(int fd) {
  const std::string path = path_of(fd);
  // The mapping is dropped before the rule check, so it goes whether or not this close is made to
  // fail.
  open_paths_.erase(fd);
  if (should_fail(fs_op::close, path)) {
    // The descriptor is gone either way, as with the real close().
    const int err = errno;
    file_system::close(fd);
    errno = err;
    return false;
  }
  return file_system::close(fd);
}

bool failing_file_system::rename_noreplace(const std::string& from, const std::string& to) {
  if (should_fail(fs_op::rename, from, to)) return false;
  return file_system::rename_noreplace(from, to);
}

bool failing_file_system::link_noreplace(const std::string& from, const std::string& to) {
  if (should_fail(fs_op::link, from, to)) return false;
  return file_system::link_noreplace(from, to);
}

bool failing_file_system::rename_exchange(const std::string& a, const std::string& b) {
  if (should_fail(fs_op::rename, a, b)) return false;
  return file_system::rename_exchange(a, b);
}

bool failing_file_system::rename_replace(const std::string& from, const std::string& to) {
  if (should_fail(fs_op::rename, from, to)) return false;
  return file_system::rename_replace(from, to);
}

bool failing_file_system::remove_file(const std::string& path) {
  if (should_fail(fs_op::remove_file, path)) return false;
  return file_system::remove_file(path);
}

bool failing_file_system::remove_dir(const std::string& path) {
  if (should_fail(fs_op::remove_dir, path)) return false;
  return file_system::remove_dir(path);
}

bool failing_file_system::make_dir(const std::string& path, int mode) {
  // make_dir shares the make_dirs operation kind, so one rule covers both calls.
  if (should_fail(fs_op::make_dirs, path)) return false;
  return file_system::make_dir(path, mode);
}

bool failing_file_system::make_dirs(const std::string& path, int mode) {
  if (should_fail(fs_op::make_dirs, path)) return false;
  return file_system::make_dirs(path, mode);
}

bool failing_file_system::stat(const std::string& path, file_info& out, bool follow_links) {
  if (should_fail(fs_op::stat, path)) {
    // A failed stat leaves `out` default-constructed instead of holding earlier values.
    out = file_info{};
    return false;
  }
  return file_system::stat(path, out, follow_links);
}

bool failing_file_system::list_dir(const std::string& path, std::vector<dir_entry>& out) {
  if (should_fail(fs_op::list_dir, path)) {
    // The list is cleared for the same reason, so no entries from an earlier listing remain after
    // a failure.
    out.clear();
    return false;
  }
  return file_system::list_dir(path, out);
}

bool failing_file_system::sync_dir(const std::string& dir) {
  if (should_fail(fs_op::sync_dir, dir)) return false;
  return file_system::sync_dir(dir);
}

bool failing_file_system::set_mode(const std::string& path, int mode) {
  if (should_fail(fs_op::set_mode, path)) return false;
  return file_system::set_mode(path, mode);
}

}  // namespace quorvane::testing
