#include "mailbox/zip_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quorvane {

namespace {

// Large enough that the per-block overhead (a read, a progress event that
// may repaint a window) is lost in the deflate time.
constexpr size_t read_block = 1 << 20;

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

std::string archive_reason(struct archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text ? text : "libarchive failed";
}

}  // namespace

// Where libarchive's output goes: straight to the archive's descriptor,
// counted, with the last bytes kept so that the data descriptor that ends
// each deflated entry can be read back for the entry's compressed size.
struct zip_writer::output {
  file_system& fs;
  std::string path;
  int fd = -1;
  std::uint64_t written = 0;
  int error_number = 0;
  unsigned char tail[24] = {};
  size_t tail_len = 0;

  void keep_tail(const unsigned char* data, size_t n) {
    if (n >= sizeof tail) {
      std::memcpy(tail, data + n - sizeof tail, sizeof tail);
      tail_len = sizeof tail;
      return;
    }
    const size_t keep = std::min(tail_len, sizeof tail - n);
    std::memmove(tail, tail + tail_len - keep, keep);
    std::memcpy(tail + keep, data, n);
    tail_len = keep + n;
  }

  // The compressed size from the data descriptor just written (PK 7 8,
  // crc, sizes of 4 or, for ZIP64, 8 bytes), checked against the known
  // uncompressed size. Falls back to the bytes written since the header.
  std::uint64_t compressed_size(std::uint64_t uncompressed, std::uint64_t since_header) const {
    static const unsigned char sig[4] = {'P', 'K', 7, 8};
    if (tail_len >= 16) {
      const unsigned char* d = tail + tail_len - 16;
      if (std::memcmp(d, sig, 4) == 0 && le32(d + 12) == static_cast<std::uint32_t>(uncompressed)) return le32(d + 8);
    }
    if (tail_len >= 24) {
      const unsigned char* d = tail + tail_len - 24;
      if (std::memcmp(d, sig, 4) == 0 && le64(d + 16) == uncompressed) return le64(d + 8);
    }
    return since_header > 16 ? since_header - 16 : since_header;
  }

  static la_ssize_t write(struct archive* a, void* self, const void* buffer, size_t length) {
    auto* out = static_cast<output*>(self);
    const auto* data = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < length) {
      const ssize_t n = out->fs.write(out->fd, data + done, length - done);
      if (n <= 0) {
        out->error_number = n < 0 ? errno : EIO;
        archive_set_error(a, out->error_number, "%s", std::strerror(out->error_number));
        return -1;
      }
      done += static_cast<size_t>(n);
    }
    out->written += length;
    out->keep_tail(data, length);
    return static_cast<la_ssize_t>(length);
  }
};

zip_writer::zip_writer(file_system& fs, std::string archive_name) : fs_(fs), archive_name_(std::move(archive_name)) {}

zip_writer::~zip_writer() = default;

bool zip_writer::add_entry(const std::string& disk_file, const std::string& stored_name) {
  file_info info;
  if (!fs_.stat(disk_file, info)) return false;
  if (!info.is_file) {
    errno = info.is_dir ? EISDIR : EINVAL;
    return false;
  }
  const int fd = fs_.open_read(disk_file);
  if (fd < 0) return false;
  fs_.close(fd);
  entries_.push_back({disk_file, stored_name});
  return true;
}

bool zip_writer::write_all() {
  stopped_ = false;
  error_.clear();
  written_ = 0;

  // A backup made within the same second has the same name: replace it, as
  // the time-stamped name promises one archive per second. Only a plain file
  // or a link is removed, and create_new() never writes through a link.
  file_info existing;
  if (fs_.stat(archive_name_, existing, false) && !existing.is_dir) fs_.remove_file(archive_name_);

  output out{fs_, archive_name_};
  out.fd = fs_.create_new(archive_name_, 0600);
  if (out.fd < 0) {
    error_ = "Cannot create " + describe_error(archive_name_, errno);
    return false;
  }

  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(), archive_write_free);
  const std::string options = "zip:compression=deflate,zip:compression-level=" + std::to_string(level_);
  bool ok = a && archive_write_set_format_zip(a.get()) == ARCHIVE_OK &&
            archive_write_set_options(a.get(), options.c_str()) == ARCHIVE_OK &&
            archive_write_set_bytes_per_block(a.get(), 0) == ARCHIVE_OK &&
            archive_write_open2(a.get(), &out, nullptr, output::write, nullptr, nullptr) == ARCHIVE_OK;
  if (!ok) error_ = "Cannot write " + archive_name_ + ": " + archive_reason(a.get());

  for (const entry& e : entries_) {
    if (!ok || stopped_) break;
    ok = write_entry(a.get(), e, out);
  }
  if (ok && !stopped_) {
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
      ok = false;
      error_ = "Cannot write " +
               describe_error(archive_name_, out.error_number ? out.error_number : archive_errno(a.get()));
    }
  } else {
    // Nothing more is to reach the file: no directory for an archive that
    // is to be deleted anyway.
    archive_write_fail(a.get());
  }
  a.reset();

  if (ok && !fs_.sync(out.fd)) {
    ok = false;
    error_ = "Cannot write " + describe_error(archive_name_, errno);
  }
  if (!fs_.close(out.fd) && ok) {
    ok = false;
    error_ = "Cannot write " + describe_error(archive_name_, errno);
  }
  written_ = out.written;
  return ok && !stopped_;
}

bool zip_writer::write_entry(struct archive* a, const entry& e, output& out) {
  const int in = fs_.open_read(e.disk_file);
  file_info info;
  if (in < 0 || !fs_.stat(e.disk_file, info)) {
    error_ = "Cannot read " + describe_error(e.disk_file, errno);
    if (in >= 0) fs_.close(in);
    return false;
  }
  struct closer {
    file_system& fs;
    int fd;
    ~closer() { fs.close(fd); }
  } close_in{fs_, in};

  if (on_start_file) on_start_file(e.stored_name);

  std::unique_ptr<archive_entry, void (*)(archive_entry*)> header(archive_entry_new(), archive_entry_free);
  archive_entry_set_pathname(header.get(), e.stored_name.c_str());
  archive_entry_set_filetype(header.get(), AE_IFREG);
  archive_entry_set_perm(header.get(), 0600);
  archive_entry_set_size(header.get(), static_cast<la_int64_t>(info.size));
  archive_entry_set_mtime(header.get(), static_cast<time_t>(info.mtime_ns / 1000000000LL),
                          static_cast<long>(info.mtime_ns % 1000000000LL));

  auto fail_write = [&] {
    const int err = out.error_number ? out.error_number : archive_errno(a);
    if (err > 0)
      error_ = "Cannot write " + describe_error(archive_name_, err);
    else
      error_ = "Cannot write " + archive_name_ + ": " + archive_reason(a);
    return false;
  };

  // The size in the header is what stat() saw; a file that grows meanwhile
  // (Thunderbird appending) is cut there, one that shrinks is an error, so
  // that the entry always holds the bytes its header promises.
  if (archive_write_header(a, header.get()) < ARCHIVE_WARN) return fail_write();
  const std::uint64_t after_header = out.written;

  if (on_progress) on_progress(0);
  std::unique_ptr<char[]> buffer(new char[read_block]);
  std::uint64_t done = 0;
  int shown = 0;
  while (done < info.size) {
    if (stopped_) return false;
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(read_block, info.size - done));
    const ssize_t n = fs_.read(in, buffer.get(), want);
    if (n < 0) {
      error_ = "Cannot read " + describe_error(e.disk_file, errno);
      return false;
    }
    if (n == 0) {
      error_ = "Cannot read " + e.disk_file + ": the file became shorter while it was being saved";
      return false;
    }
    if (archive_write_data(a, buffer.get(), static_cast<size_t>(n)) < 0) return fail_write();
    done += static_cast<std::uint64_t>(n);
    const int percent = static_cast<int>(done * 100 / info.size);
    if (percent != shown && percent < 100 && on_progress) {
      shown = percent;
      on_progress(percent);
    }
  }
  if (stopped_) return false;
  if (archive_write_finish_entry(a) < ARCHIVE_WARN) return fail_write();
  if (on_progress) on_progress(100);

  int ratio = 0;
  if (info.size > 0) {
    const std::uint64_t compressed = out.compressed_size(info.size, out.written - after_header);
    const auto u = static_cast<std::int64_t>(info.size);
    ratio = static_cast<int>((u - static_cast<std::int64_t>(compressed)) * 100 / u);
  }
  if (on_end_file) on_end_file(ratio);
  return true;
}

}  // namespace quorvane
