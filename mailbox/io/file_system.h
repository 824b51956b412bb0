#pragma once
// Every file operation of the engine goes through this small layer, so
// that tests can make any of them fail (a full disk, a file that cannot be
// deleted) even when they run as root. Failures return false / -1 and leave
// the reason in errno, as the system calls do.

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane {

// A read or write failure in the middle of a copy. Carries the file and the
// system's reason; what() reads like "Cannot write /x/Inbox: No space left on device".
class io_error : public std::runtime_error {
 public:
  io_error(const std::string& action, const std::string& path, int err);
  const std::string& path() const { return path_; }
  int error_number() const { return err_; }

 private:
  std::string path_;
  int err_;
};

// "<path>: <strerror(err)>", for log lines that name a file and the reason.
std::string describe_error(const std::string& path, int err);

struct file_info {
  bool exists = false;
  bool is_file = false;
  bool is_dir = false;
  bool is_link = false;  // only seen when not following links
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t mode = 0;   // permission bits (07777)
  std::uint32_t owner = 0;  // user id
  std::uint32_t group = 0;  // group id
  std::uint64_t links = 0;  // names the file has (hard links)
};

struct dir_entry {
  std::string name;
  bool is_dir = false;  // a real directory, never a link to one
  bool is_link = false;
};

class file_system {
 public:
  virtual ~file_system() = default;

  // The process-wide real file system.
  static file_system& real();

  virtual int open_read(const std::string& path);
  // Creates a new file; fails with EEXIST when anything (a link included) is
  // at the path, so nothing is ever written through a planted link.
  virtual int create_new(const std::string& path, int mode = 0644);
  virtual ssize_t read(int fd, void* buffer, size_t count);
  virtual ssize_t write(int fd, const void* buffer, size_t count);
  virtual bool sync(int fd);
  // Asks the system to start writing the file's bytes [offset, offset +
  // length) to disk now, without waiting: a large file written in one go
  // then goes to disk while the rest is still being made, and the sync()
  // at its end has little left to wait for. Advice only, no durability:
  // sync() still decides that.
  virtual void start_writeback(int fd, std::uint64_t offset, std::uint64_t length);
  // Moves to `offset` from the start; -1 with errno on failure.
  virtual std::int64_t seek(int fd, std::int64_t offset);
  virtual bool close(int fd);

  // Renames without ever replacing an existing target (EEXIST). Fails with
  // EXDEV across file systems; the caller then copies.
  virtual bool rename_noreplace(const std::string& from, const std::string& to);
  // Swaps two names atomically: at no instant is either name empty. EXDEV
  // across file systems; EINVAL/ENOSYS where the file system cannot.
  virtual bool rename_exchange(const std::string& a, const std::string& b);
  // Renames over an existing target in one step (for our own small files).
  virtual bool rename_replace(const std::string& from, const std::string& to);
  // Gives the file at `from` a second name `to` on the same file system;
  // never replaces anything at `to` (EEXIST). EXDEV across file systems,
  // EPERM or EOPNOTSUPP where the file system has no hard links.
  virtual bool link_noreplace(const std::string& from, const std::string& to);
  virtual bool remove_file(const std::string& path);
  virtual bool remove_dir(const std::string& path);
  virtual bool make_dirs(const std::string& path, int mode = 0755);
  // Creates one directory; fails with EEXIST when anything (a link
  // included) is at the path, so that a directory taken this way is new.
  virtual bool make_dir(const std::string& path, int mode = 0755);
  virtual bool stat(const std::string& path, file_info& out, bool follow_links = true);
  // Entries other than "." and "..", in the order the system returns them.
  virtual bool list_dir(const std::string& path, std::vector<dir_entry>& out);
  // Makes a rename or create in `dir` durable.
  virtual bool sync_dir(const std::string& dir);
  virtual bool set_mode(const std::string& path, int mode);
  // Gives the file (never a link's target) this owner and group.
  virtual bool set_owner(const std::string& path, std::uint32_t owner, std::uint32_t group);
  // The path with every symbolic link resolved (absolute); false with errno.
  virtual bool resolve_links(const std::string& path, std::string& out);
  // The user this process runs as.
  virtual std::uint32_t user_id();
  // Sets the modification time of an open file (seconds since 1970, UTC).
  virtual bool set_mtime(int fd, std::int64_t seconds);

  // Writes all `count` bytes, however many calls that takes; false with
  // errno on failure (EIO for a write that took nothing). `written`, when
  // given, gets the bytes that reached the file either way.
  bool write_all(int fd, const void* buffer, size_t count, size_t* written = nullptr);

  // Convenience on top of stat().
  bool is_file(const std::string& path);
  // A small file (an index, a journal) read whole into `out`; false with errno.
  bool read_whole_file(const std::string& path, std::string& out);
  bool is_dir(const std::string& path);
  bool exists(const std::string& path);  // anything, a dangling link included
};

// Owns an open descriptor of a file_system: closes it when it goes out of
// scope, so that no early return or exception leaves a file open. A file
// that was written is closed with close() instead, whose result counts.
class unique_fd {
 public:
  unique_fd(file_system& fs, int fd) : fs_(fs), fd_(fd) {}
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  unique_fd(unique_fd&& other) noexcept : fs_(other.fs_), fd_(other.fd_) { other.fd_ = -1; }
  // Takes over another descriptor of the same file system, closing its own.
  unique_fd& operator=(unique_fd&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  ~unique_fd() {
    if (fd_ < 0) return;
    // The reason of whatever failed before stays the one to report.
    const int err = errno;
    fs_.close(fd_);
    errno = err;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now; false with errno when the system reports an error (for a
  // written file: data that did not reach the disk).
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return fd < 0 || fs_.close(fd);
  }

 private:
  file_system& fs_;
  int fd_;
};

// Splits "dir/name" at the last '/'. The directory keeps its trailing '/'.
std::string directory_part(const std::string& path);
std::string file_name_part(const std::string& path);
// The path without the '/'s that end it, as directories are compared and
// joined; the root "/" stays itself.
std::string without_trailing_slashes(std::string path);

}  // namespace quorvane
