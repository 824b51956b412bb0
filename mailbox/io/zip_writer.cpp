#include "mailbox/io/zip_writer.h"

#include <libdeflate.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "mailbox/io/minizip_file.h"

namespace quorvane {

namespace {

// Each file is cut into blocks that are deflated on all cores at once.
// The blocks of a file larger than one are deflated with libdeflate: at
// the same level it takes half of zlib's time and makes output no larger,
// and deflating is most of a backup's time. It deflates whole buffers
// only, so each block is a stream of its own, its last deflate block
// marked final; that mark is cleared and an empty stored block (what
// zlib's sync flush writes) brings it to a byte boundary, so the blocks of
// a file, put one after the other, are one deflate stream. Where the final
// deflate block starts is found by inflating the block again, which also
// proves it holds exactly the bytes read. The CRC-32s are combined.
constexpr std::size_t block_size = 1 << 20;
// The empty stored block that follows a cleared final mark, after the
// bits that align it: its lengths, 0 and its complement.
constexpr unsigned char stored_tail[4] = {0x00, 0x00, 0xff, 0xff};

// Version made by: Unix (the external attributes hold a mode), format version 2.0.
constexpr uLong made_by_unix = (3u << 8) | 20;
// General purpose flag 11: the name is UTF-8.
constexpr uLong flag_utf8 = 1u << 11;
// Past this an entry's sizes need the ZIP64 fields.
constexpr std::uint64_t zip64_entry = 0xF0000000u;

bool has_non_ascii(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// One block of one file, from its reading to its place in the archive.
struct block_job {
  std::size_t entry = 0;
  std::uint64_t entry_size = 0;  // as stat() saw the file when it was opened
  std::int64_t entry_mtime_ns = 0;
  bool first = false;
  bool last = false;
  std::vector<unsigned char> input;
  std::size_t length = 0;  // bytes of the block
  std::vector<unsigned char> output;
  std::size_t compressed = 0;
  uLong crc = 0;
  bool done = false;
  bool deflate_failed = false;
  std::string read_error;  // set instead of data: the file could not be read
};

// Deflates blocks on worker threads; the caller's thread reads, writes and
// fires the events, so events never run on a worker.
class deflate_pool {
 public:
  deflate_pool(int level, unsigned threads) : level_(level) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
  }
  ~deflate_pool() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closing_ = true;
    }
    wake_workers_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  void submit(block_job* job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->done = false;
      pending_.push_back(job);
    }
    wake_workers_.notify_one();
  }

  void wait(block_job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_done_.wait(lock, [job] { return job->done; });
  }

  // Drops what no worker has taken yet and waits for the rest.
  void cancel(const std::deque<block_job*>& jobs) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (block_job* j : pending_) j->done = true;
    pending_.clear();
    job_done_.wait(lock,
                   [&jobs] { return std::all_of(jobs.begin(), jobs.end(), [](block_job* j) { return j->done; }); });
  }

 private:
  void work() {
    libdeflate_compressor* const compressor = libdeflate_alloc_compressor(level_);
    z_stream check{};
    z_stream whole{};
    const bool checking = inflateInit2(&check, -MAX_WBITS) == Z_OK;
    const bool deflating =
        deflateInit2(&whole, level_, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
    const bool ready = compressor != nullptr && checking && deflating;
    std::vector<unsigned char> back;  // a block inflated again
    for (;;) {
      block_job* job = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_workers_.wait(lock, [this] { return closing_ || !pending_.empty(); });
        if (pending_.empty()) break;
        job = pending_.front();
        pending_.pop_front();
      }
      job->deflate_failed =
          !ready || !(job->first && job->last ? compress_whole(whole, *job) : compress(compressor, check, back, *job));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      job_done_.notify_all();
    }
    if (checking) inflateEnd(&check);
    if (deflating) deflateEnd(&whole);
    if (compressor != nullptr) libdeflate_free_compressor(compressor);
  }

  // A file of one block, the most common in a store of many folders, is
  // deflated by zlib in one piece, as it always was: the same bytes, so
  // the same ratio in the log.
  static bool compress_whole(z_stream& z, block_job& job) {
    unsigned char* const data = job.input.data();
    job.crc = crc32(0L, data, static_cast<uInt>(job.length));
    if (deflateReset(&z) != Z_OK) return false;
    const std::size_t room = deflateBound(&z, static_cast<uLong>(job.length));
    if (job.output.size() < room) job.output.resize(room);
    z.next_in = data;
    z.avail_in = static_cast<uInt>(job.length);
    z.next_out = job.output.data();
    z.avail_out = static_cast<uInt>(job.output.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return false;
    job.compressed = job.output.size() - z.avail_out;
    return true;
  }

  static bool compress(libdeflate_compressor* compressor, z_stream& check, std::vector<unsigned char>& back,
                       block_job& job) {
    const unsigned char* const data = job.input.data();
    job.crc = job.length > 0 ? libdeflate_crc32(0, data, job.length) : 0;
    // Room for the worst case and the stored block that may follow it.
    const std::size_t room = libdeflate_deflate_compress_bound(compressor, job.length) + 1 + sizeof stored_tail;
    if (job.output.size() < room) job.output.resize(room);
    const std::size_t made = libdeflate_deflate_compress(compressor, data, job.length, job.output.data(), room);
    if (made == 0) return false;

    // Inflated deflate block by deflate block: where the last one starts,
    // in bits, and where the stream ends.
    if (back.size() < job.length + 1) back.resize(job.length + 1);
    if (inflateReset(&check) != Z_OK) return false;
    check.next_in = job.output.data();
    check.avail_in = static_cast<uInt>(made);
    check.next_out = back.data();
    check.avail_out = static_cast<uInt>(job.length + 1);
    std::uint64_t last_start = 0;  // the first deflate block starts the stream
    std::uint64_t end = 0;         // the bit after the final deflate block
    int rc = Z_OK;
    while (rc == Z_OK) {
      rc = inflate(&check, Z_BLOCK);
      // Returned between deflate blocks: the next one starts here, or,
      // after the final one, the stream ends here (the bits after it are
      // only padding to the byte).
      if (rc == Z_OK && (check.data_type & 128) != 0) {
        const std::uint64_t at = std::uint64_t{check.total_in} * 8 - static_cast<unsigned>(check.data_type & 7);
        if ((check.data_type & 64) == 0)
          last_start = at;
        else
          end = at;
      }
    }
    if (rc != Z_STREAM_END || check.total_out != job.length || end == 0 || (end + 7) / 8 != made ||
        (job.length > 0 && std::memcmp(back.data(), data, job.length) != 0))
      return false;
    if (job.last) {
      job.compressed = made;
      return true;
    }
    unsigned char* const out = job.output.data();
    out[last_start / 8] &= static_cast<unsigned char>(~(1u << (last_start % 8)));
    // The stored block's three header bits are 0: the bits from the end on
    // are cleared up to the byte boundary after them.
    out[end / 8] &= static_cast<unsigned char>((1u << (end % 8)) - 1);
    std::size_t length = (end + 3 + 7) / 8;
    for (std::size_t i = end / 8 + 1; i < length; ++i) out[i] = 0;
    std::memcpy(out + length, stored_tail, sizeof stored_tail);
    job.compressed = length + sizeof stored_tail;
    return true;
  }

  int level_;
  std::mutex mutex_;
  std::condition_variable wake_workers_;
  std::condition_variable job_done_;
  std::deque<block_job*> pending_;
  bool closing_ = false;
  std::vector<std::thread> workers_;
};

// The entry header's time: the file's local modification time as DOS
// stores it, and the exact second in an extended-timestamp field.
struct entry_time {
  zip_fileinfo info{};
  unsigned char extra[9] = {};
  explicit entry_time(std::int64_t mtime_ns) {
    const std::time_t seconds = static_cast<std::time_t>(mtime_ns / 1000000000LL);
    std::tm local{};
    localtime_r(&seconds, &local);
    info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
    info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
    info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
    info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
    info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
    info.tmz_date.tm_year = static_cast<uInt>(std::clamp(local.tm_year + 1900, 1980, 2107));
    info.external_fa = static_cast<uLong>(0100600u) << 16;  // a regular file for its owner only
    const auto t = static_cast<std::uint32_t>(seconds);
    const unsigned char field[9] = {0x55,
                                    0x54,
                                    5,
                                    0,
                                    1,
                                    static_cast<unsigned char>(t),
                                    static_cast<unsigned char>(t >> 8),
                                    static_cast<unsigned char>(t >> 16),
                                    static_cast<unsigned char>(t >> 24)};
    std::memcpy(extra, field, sizeof field);
  }
};

}  // namespace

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

namespace {

// Reads the entries' files block by block, in archive order, into jobs.
class block_reader {
 public:
  block_reader(file_system& fs, const std::vector<std::string>& files) : fs_(fs), files_(files) {}
  ~block_reader() { close_file(); }

  bool done() const { return next_entry_ >= files_.size() && fd_ < 0; }

  // Fills the job with the next block; a failure is carried by the job.
  void fill(block_job& job) {
    job.read_error.clear();
    job.first = false;
    if (fd_ < 0) {
      const std::string& path = files_[next_entry_];
      entry_ = next_entry_++;
      fd_ = fs_.open_read(path);
      if (fd_ < 0 || !fs_.stat(path, info_)) {
        fail(job, "Cannot read " + describe_error(path, errno));
        return;
      }
      offset_ = 0;
      job.first = true;
    }
    job.entry = entry_;
    job.entry_size = info_.size;
    job.entry_mtime_ns = info_.mtime_ns;
    job.length = static_cast<std::size_t>(std::min<std::uint64_t>(block_size, info_.size - offset_));
    job.input.resize(job.length);
    // The size is what stat() saw: a file that grows meanwhile (Thunderbird
    // appending) is cut there, one that shrinks is an error, so the entry
    // always holds the bytes its header promises.
    std::size_t got = 0;
    while (got < job.length) {
      const ssize_t n = fs_.read(fd_, job.input.data() + got, job.length - got);
      if (n < 0) {
        fail(job, "Cannot read " + describe_error(files_[entry_], errno));
        return;
      }
      if (n == 0) {
        fail(job, "Cannot read " + files_[entry_] + ": the file became shorter while it was being saved");
        return;
      }
      got += static_cast<std::size_t>(n);
    }
    offset_ += job.length;
    job.last = offset_ >= info_.size;
    if (job.last) close_file();
  }

 private:
  void fail(block_job& job, std::string error) {
    const int saved = errno;
    job.entry = entry_;
    job.read_error = std::move(error);
    job.length = 0;
    close_file();
    next_entry_ = files_.size();  // nothing more is read
    errno = saved;
  }
  void close_file() {
    if (fd_ >= 0) fs_.close(fd_);
    fd_ = -1;
  }

  file_system& fs_;
  const std::vector<std::string>& files_;
  std::size_t next_entry_ = 0;
  std::size_t entry_ = 0;
  int fd_ = -1;
  file_info info_;
  std::uint64_t offset_ = 0;
};

}  // namespace

bool zip_writer::write_all() {
  stopped_ = false;
  name_taken_ = false;
  created_ = false;
  error_.clear();
  written_ = 0;

  // Never over another file: a backup made in the same second, or whatever
  // else is at the name, stays as it is; the caller picks another name.
  minizip_file out{fs_};
  out.fd = fs_.create_new(archive_name_, 0600);
  if (out.fd < 0) {
    name_taken_ = errno == EEXIST;
    error_ = "Cannot create " + describe_error(archive_name_, errno);
    return false;
  }
  created_ = true;
  const auto write_failure = [&] {
    error_ = "Cannot write " + describe_error(archive_name_, out.error_number ? out.error_number : EIO);
    return false;
  };

  zlib_filefunc64_def functions = out.functions();
  zipFile zip = zipOpen2_64(archive_name_.c_str(), APPEND_STATUS_CREATE, nullptr, &functions);
  bool ok = zip != nullptr;
  if (!ok) write_failure();

  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  // Blocks in flight: enough to keep every core busy while the oldest one
  // is written; memory stays at a few MiB whatever the files' sizes.
  const std::size_t window = 2 * threads + 2;
  std::vector<std::string> files;
  for (const entry& e : entries_) files.push_back(e.disk_file);
  block_reader reader(fs_, files);
  std::vector<std::unique_ptr<block_job>> jobs;
  std::vector<block_job*> spare;
  std::deque<block_job*> in_order;
  deflate_pool pool(level_, threads);

  std::uint64_t size = 0;  // of the current entry, so far
  std::uint64_t compressed = 0;
  uLong crc = 0;
  int shown = 0;

  while (ok && !stopped_) {
    while (in_order.size() < window && !reader.done()) {
      if (spare.empty()) {
        jobs.push_back(std::make_unique<block_job>());
        spare.push_back(jobs.back().get());
      }
      block_job* job = spare.back();
      spare.pop_back();
      reader.fill(*job);
      in_order.push_back(job);
      if (job->read_error.empty())
        pool.submit(job);
      else
        job->done = true;
    }
    if (in_order.empty()) break;
    block_job* job = in_order.front();
    pool.wait(job);
    if (!job->read_error.empty()) {
      error_ = job->read_error;
      ok = false;
      break;
    }
    if (job->deflate_failed) {
      error_ = "Cannot write " + archive_name_ + ": the compression failed";
      ok = false;
      break;
    }
    const entry& e = entries_[job->entry];
    if (job->first) {
      if (on_start_file) on_start_file(e.stored_name);
      if (stopped_) break;
      size = compressed = 0;
      crc = 0;
      shown = 0;
      entry_time stamp(job->entry_mtime_ns);
      const bool large = job->entry_size >= zip64_entry;
      if (zipOpenNewFileInZip4_64(zip, e.stored_name.c_str(), &stamp.info, stamp.extra, sizeof stamp.extra, stamp.extra,
                                  sizeof stamp.extra, nullptr, Z_DEFLATED, level_, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                  nullptr, 0, made_by_unix, has_non_ascii(e.stored_name) ? flag_utf8 : 0,
                                  large ? 1 : 0) != ZIP_OK) {
        ok = write_failure();
        break;
      }
      if (on_progress) on_progress(0);
      if (stopped_) break;
    }
    if (job->compressed > 0 &&
        zipWriteInFileInZip(zip, job->output.data(), static_cast<unsigned>(job->compressed)) != ZIP_OK) {
      ok = write_failure();
      break;
    }
    size += job->length;
    compressed += job->compressed;
    crc = crc32_combine(crc, job->crc, static_cast<z_off_t>(job->length));
    in_order.pop_front();
    spare.push_back(job);
    if (!job->last) {
      const int percent = static_cast<int>(size * 100 / job->entry_size);
      if (percent != shown && percent < 100 && on_progress) {
        shown = percent;
        on_progress(percent);
      }
      continue;
    }
    if (zipCloseFileInZipRaw64(zip, size, crc) != ZIP_OK) {
      ok = write_failure();
      break;
    }
    if (on_progress) on_progress(100);
    int ratio = 0;
    if (size > 0) {
      const auto u = static_cast<std::int64_t>(size);
      ratio = static_cast<int>((u - static_cast<std::int64_t>(compressed)) * 100 / u);
    }
    if (on_end_file) on_end_file(ratio);
  }
  pool.cancel(in_order);

  if (ok && !stopped_) {
    if (zipClose(zip, comment_.empty() ? nullptr : comment_.c_str()) != ZIP_OK) ok = write_failure();
  } else if (zip != nullptr) {
    // Nothing more is to reach the file: no directory for an archive that
    // is to be deleted anyway. zipClose() then only frees.
    out.abandoned = true;
    zipClose(zip, nullptr);
  }

  if (ok && !stopped_ && !fs_.sync(out.fd)) {
    ok = false;
    error_ = "Cannot write " + describe_error(archive_name_, errno);
  }
  if (!fs_.close(out.fd) && ok && !stopped_) {
    ok = false;
    error_ = "Cannot write " + describe_error(archive_name_, errno);
  }
  written_ = out.size;
  return ok && !stopped_;
}

}  // namespace quorvane
