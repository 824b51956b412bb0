#include "mailbox/ops/verify_backup.h"

#include <glib.h>
#include <minizip/unzip.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/model/scanner.h"
#include "mailbox/ops/folder_walk.h"
#include "mailbox/io/minizip_file.h"
#include "mailbox/run/printable.h"

namespace quorvane {

namespace {

constexpr std::size_t block = 1 << 20;
// Enough of a digest to tell messages apart on a screen; the comparison
// itself uses the whole of it.
constexpr std::size_t shown_digest = 16;

// Entry names and Message-IDs come from files anybody could have written:
// they reach the log only through printable().

// A name backup_to_zip can have written: a relative path of plain names.
// Anything else ("../x", "/etc/x", "a//b") would lead outside the store.
bool is_folder_file_name(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

struct unz_closer {
  void operator()(void* zip) const { unzClose(zip); }
};

// Reads as many bytes as asked unless the file ends first; -1 with errno.
ssize_t read_full(file_system& fs, int fd, char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = fs.read(fd, buffer + done, count - done);
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// Scans for the digests report nothing of their own: the verification's
// lines are the run's lines. A cancel of the run still stops the scan.
class quiet_reporter : public reporter {
 public:
  explicit quiet_reporter(reporter& outer) : reporter(0), outer_(outer) { set_progress_state(PROGRESS_RUNNING); }

 protected:
  void on_pump() override {
    outer_.pump();
    if (!outer_.running()) set_progress_state(PROGRESS_CANCELLED);
  }

 private:
  reporter& outer_;
};

// One message as the comparison sees it.
struct message_key {
  std::string message_id;
  std::string digest;  // SHA-256, hexadecimal
  std::string key() const { return message_id + '\n' + digest; }
};

// Header lines Thunderbird rewrites in place when a message is read,
// flagged, tagged or marked deleted: a message whose flags changed since
// the backup is still the same message.
bool is_flag_line(std::string_view line) {
  return starts_with_nocase(line, "x-mozilla-status:") || starts_with_nocase(line, "x-mozilla-status2:") ||
         starts_with_nocase(line, "x-mozilla-keys:");
}

// The messages of one mbox file, cut where the scanner cuts them, each with
// the digest of its lines: without its separator line (its date is the
// delivery's, not the message's), without the flag lines of its header,
// with every line end counted as LF (a rewrite may change line ends), and
// without the empty lines at its end (a writer may add one before the
// next message's separator). False when the file could not be read or the
// run was cancelled.
bool read_messages(run_context& ctx, const std::string& path, std::vector<message_key>& out) {
  out.clear();
  quiet_reporter quiet(ctx.log);
  run_context scan_ctx(quiet, ctx.fs);
  mbox_folder file(nullptr, file_name_part(path), path);
  scan_folder(scan_ctx, file);
  if (!file.scanned || scan_ctx.error_count > 0 || !ctx.running()) return false;

  line_reader reader(ctx.fs);
  if (!reader.open(path)) return false;
  std::unique_ptr<GChecksum, void (*)(GChecksum*)> sum(g_checksum_new(G_CHECKSUM_SHA256), g_checksum_free);
  std::size_t index = 0;
  line_no number = 0;
  bool in_header = false;
  std::int64_t empty_lines = 0;  // not yet taken: they count only when text follows
  std::string_view line;
  const auto add = [&](std::string_view bytes) {
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
  };
  while (index < file.messages.size() && reader.next(line)) {
    ++number;
    const mbox_message& m = *file.messages[index];
    if (number < m.start_line) continue;
    if (number == m.start_line) {
      g_checksum_reset(sum.get());
      in_header = true;
      empty_lines = 0;
    } else if (line.empty()) {
      in_header = false;
      ++empty_lines;
    } else {
      if (!(in_header && is_flag_line(line))) {
        for (; empty_lines > 0; --empty_lines) add("\n");
        add(line);
        std::string_view piece;
        while (reader.cut() && reader.next_piece(piece)) add(piece);
        add("\n");
      }
    }
    if (number >= m.endline) {
      out.push_back({m.message_id, g_checksum_get_string(sum.get())});
      ++index;
    }
    if ((number & 0xFFF) == 0) {
      ctx.log.pump();
      if (!ctx.running()) return false;
    }
  }
  return index == file.messages.size();
}

// One verification run: the values every step shares.
struct verify_run {
  run_context& ctx;
  std::string archive;
  std::string root_directory;  // the entry names are below it
  verify_summary summary{};
  std::unique_ptr<char[]> zip_buffer{new char[block]};
  std::unique_ptr<char[]> file_buffer{new char[block]};

  std::string entry_error(const std::string& entry, const std::string& reason) const {
    return strf("ERROR: the archive %s is damaged: entry %s: %s", archive.c_str(), printable(entry).c_str(),
                reason.c_str());
  }

  void damaged(const std::string& entry, const std::string& reason) {
    ctx.write_log(entry_error(entry, reason), LOG_LABEL2 | LOG_LEVEL1);
    ++summary.damaged;
    ++ctx.error_count;
  }

  static std::string unzip_reason(int rc, int error_number) {
    if (error_number != 0) return std::strerror(error_number);
    switch (rc) {
      case UNZ_CRCERROR:
        return "its CRC does not match its data";
      case Z_DATA_ERROR:
        return "its compressed data is damaged";
      case UNZ_BADZIPFILE:
        return "its header is damaged";
      case Z_MEM_ERROR:
        return "not enough memory to read it";
      default:
        return strf("minizip error %d", rc);
    }
  }

  enum class compared { identical, differs, damaged, unreadable_file, cancelled };

  // Reads the current entry to its end (which checks its CRC), comparing it
  // with the folder file at `store_path` when there is one (`fd` >= 0).
  compared read_entry(unzFile zip, minizip_file& source, const std::string& name, const unz_file_info64& info, int fd,
                      const std::string& store_path) {
    int rc = unzOpenCurrentFile(zip);
    if (rc != UNZ_OK) {
      damaged(name, unzip_reason(rc, source.error_number));
      return compared::damaged;
    }
    bool same = true;
    bool file_failed = false;
    int file_error = 0;
    std::uint64_t total = 0;
    for (;;) {
      if (!ctx.running()) {
        unzCloseCurrentFile(zip);
        return compared::cancelled;
      }
      rc = unzReadCurrentFile(zip, zip_buffer.get(), static_cast<unsigned>(block));
      if (rc <= 0) break;
      const auto n = static_cast<std::size_t>(rc);
      total += n;
      if (fd >= 0 && same && !file_failed) {
        const ssize_t got = read_full(ctx.fs, fd, file_buffer.get(), n);
        if (got < 0) {
          file_failed = true;
          file_error = errno;
        } else if (static_cast<std::size_t>(got) != n || std::memcmp(zip_buffer.get(), file_buffer.get(), n) != 0) {
          same = false;
        }
      }
      if (info.uncompressed_size > 0)
        ctx.log.set_progress_sub(static_cast<double>(total) / static_cast<double>(info.uncompressed_size));
    }
    if (rc < 0) {
      const std::string reason = unzip_reason(rc, source.error_number);
      unzCloseCurrentFile(zip);
      damaged(name, reason);
      return compared::damaged;
    }
    rc = unzCloseCurrentFile(zip);
    if (rc != UNZ_OK) {
      damaged(name, unzip_reason(rc, source.error_number));
      return compared::damaged;
    }
    // minizip stops at the size the entry's header gives; compressed data
    // that ends before it is only noticed here.
    if (total != info.uncompressed_size) {
      damaged(name, strf("it holds %llu bytes instead of %llu", static_cast<unsigned long long>(total),
                         static_cast<unsigned long long>(info.uncompressed_size)));
      return compared::damaged;
    }
    if (fd < 0) return compared::differs;
    if (file_failed) {
      ctx.write_log("Cannot read " + describe_error(store_path, file_error), LOG_LABEL2 | LOG_LEVEL1);
      ++ctx.error_count;
      return compared::unreadable_file;
    }
    if (same) {
      // The folder file may hold more than the archive.
      char extra = 0;
      const ssize_t got = read_full(ctx.fs, fd, &extra, 1);
      if (got < 0) {
        ctx.write_log("Cannot read " + describe_error(store_path, errno), LOG_LABEL2 | LOG_LEVEL1);
        ++ctx.error_count;
        return compared::unreadable_file;
      }
      if (got > 0) same = false;
    }
    return same ? compared::identical : compared::differs;
  }

  // Writes the current entry to a new private file in the temporary
  // directory; its name in `path`. False after logging why.
  bool extract_entry(unzFile zip, minizip_file& source, const std::string& name, std::string& path) {
    int out = -1;
    const std::string base = ctx.temp_directory + strf(".quorvane-verify-%d-", static_cast<int>(getpid()));
    for (int n = 0; n < 1000 && out < 0; ++n) {
      path = base + std::to_string(n);
      out = ctx.fs.create_new(path, 0600);
      if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
      ctx.write_log("Cannot create " + describe_error(path, errno), LOG_LABEL2 | LOG_LEVEL1);
      ++ctx.error_count;
      path.clear();
      return false;
    }
    unique_fd file(ctx.fs, out);
    int rc = unzOpenCurrentFile(zip);
    bool ok = rc == UNZ_OK;
    while (ok && ctx.running()) {
      rc = unzReadCurrentFile(zip, zip_buffer.get(), static_cast<unsigned>(block));
      if (rc <= 0) break;
      if (!ctx.fs.write_all(file.get(), zip_buffer.get(), static_cast<std::size_t>(rc))) {
        ctx.write_log("Cannot write " + describe_error(path, errno), LOG_LABEL2 | LOG_LEVEL1);
        ++ctx.error_count;
        ok = false;
      }
    }
    if (rc < 0 && ok) {
      // It was read whole a moment ago: the archive changed since.
      damaged(name, unzip_reason(rc, source.error_number));
      ok = false;
    }
    unzCloseCurrentFile(zip);
    if (!file.close() && ok) {
      ctx.write_log("Cannot write " + describe_error(path, errno), LOG_LABEL2 | LOG_LEVEL1);
      ++ctx.error_count;
      ok = false;
    }
    return ok && ctx.running();
  }

  // Which messages the folder gained and lost since the backup.
  void list_differences(unzFile zip, minizip_file& source, const std::string& name, const std::string& shown,
                        const std::string& store_path) {
    std::string copy;
    std::vector<message_key> before, now;
    bool ok = false;
    try {
      ok = extract_entry(zip, source, name, copy);
      if (ok && !read_messages(ctx, copy, before)) {
        if (ctx.running()) {
          ctx.write_log("Cannot read the messages of entry " + printable(name) + " (extracted to " + copy + ")",
                        LOG_LABEL2 | LOG_LEVEL1);
          ++ctx.error_count;
        }
        ok = false;
      }
      if (!copy.empty()) ctx.fs.remove_file(copy);
      copy.clear();
      if (ok && !read_messages(ctx, store_path, now)) {
        if (ctx.running()) {
          ctx.write_log("Cannot read the messages of " + store_path, LOG_LABEL2 | LOG_LEVEL1);
          ++ctx.error_count;
        }
        ok = false;
      }
    } catch (const io_error& e) {
      // A read error in the middle of either file: the folder stays listed as changed.
      ctx.write_log(e.what(), LOG_LABEL2 | LOG_LEVEL1);
      ++ctx.error_count;
      ok = false;
    }
    if (!copy.empty()) ctx.fs.remove_file(copy);
    if (!ok) {
      ctx.write_log(strf("[%s] changed since the backup", shown.c_str()), LOG_LEVEL1);
      return;
    }

    // Copies count: a message that is there twice now and was once is added once.
    std::unordered_map<std::string, int> in_backup;
    for (const message_key& m : before) ++in_backup[m.key()];
    std::vector<const message_key*> added;
    for (const message_key& m : now) {
      auto it = in_backup.find(m.key());
      if (it != in_backup.end() && it->second > 0)
        --it->second;
      else
        added.push_back(&m);
    }
    std::vector<const message_key*> removed;
    for (const message_key& m : before) {
      auto it = in_backup.find(m.key());
      if (it != in_backup.end() && it->second > 0) {
        --it->second;
        removed.push_back(&m);
      }
    }
    ctx.write_log(strf("[%s] changed since the backup: %d messages added, %d removed", shown.c_str(),
                       static_cast<int>(added.size()), static_cast<int>(removed.size())),
                  LOG_LEVEL1);
    const auto list = [&](const char* what, const std::vector<const message_key*>& messages) {
      for (const message_key* m : messages)
        ctx.write_log(strf("  %s: Message-ID %s, digest %s", what,
                           m->message_id.empty() ? "(none)" : printable(m->message_id).c_str(),
                           m->digest.substr(0, shown_digest).c_str()),
                      LOG_LEVEL1);
    };
    list("added", added);
    list("removed", removed);
    if (added.empty() && removed.empty())
      ctx.write_log("  the same messages: only flags, line ends or separator lines differ", LOG_LEVEL1);
  }
};

}  // namespace

verify_summary verify_backup(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& archive) {
  ctx.write_log(strf("Verifying %s against [%s]...", archive.c_str(), folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  verify_run run{ctx, archive, directory_part(without_trailing_slashes(folder.filename))};

  // The folders as the backup chose them, by their name in the archive.
  std::map<std::string, const mbox_folder*> expected;
  for (mbox_folder* f : folder_and_below(folder, recursive)) {
    if (!ctx.fs.is_file(f->filename)) continue;
    const std::string& name = f->filename;
    if (name.compare(0, run.root_directory.size(), run.root_directory) == 0)
      expected[name.substr(run.root_directory.size())] = f;
  }

  minizip_file source{ctx.fs};
  unique_fd archive_fd(ctx.fs, ctx.fs.open_read(archive));
  file_info archive_info;
  if (!archive_fd.valid() || !ctx.fs.stat(archive, archive_info)) {
    ctx.write_log("ERROR: cannot read the archive " + describe_error(archive, errno), LOG_LABEL2 | LOG_LEVEL1);
    run.summary.unreadable_archive = true;
    ++ctx.error_count;
    return run.summary;
  }
  source.fd = archive_fd.get();
  source.size = archive_info.size;
  zlib_filefunc64_def functions = source.functions();
  std::unique_ptr<void, unz_closer> zip(unzOpen2_64(archive.c_str(), &functions));
  if (!zip) {
    const std::string reason = source.error_number != 0 ? std::strerror(source.error_number)
                                                        : "not a ZIP archive, or its directory is damaged";
    ctx.write_log(strf("ERROR: cannot read the archive %s: %s", archive.c_str(), reason.c_str()),
                  LOG_LABEL2 | LOG_LEVEL1);
    run.summary.unreadable_archive = true;
    ++ctx.error_count;
    return run.summary;
  }
  unz_global_info64 global{};
  unzGetGlobalInfo64(zip.get(), &global);

  std::map<std::string, bool> seen;
  std::vector<char> name_buffer(65536);
  std::uint64_t entry_number = 0;
  int rc = unzGoToFirstFile(zip.get());
  while (rc == UNZ_OK && ctx.running()) {
    ++entry_number;
    if (global.number_entry > 0)
      ctx.log.set_progress_main(static_cast<double>(entry_number - 1) / static_cast<double>(global.number_entry));
    unz_file_info64 info{};
    rc = unzGetCurrentFileInfo64(zip.get(), &info, name_buffer.data(), name_buffer.size(), nullptr, 0, nullptr, 0);
    if (rc != UNZ_OK) break;
    const std::string name(name_buffer.data(), std::min<std::size_t>(info.size_filename, name_buffer.size() - 1));
    ctx.log.set_progress_sub(0);

    if (!is_folder_file_name(name)) {
      run.damaged(name, "not the name of a folder file");
    } else {
      seen[name] = true;
      const std::string store_path = run.root_directory + name;
      const auto known = expected.find(name);
      const std::string shown = known != expected.end() ? folder_path(*known->second) : printable(name);
      file_info store_info;
      const bool present = ctx.fs.stat(store_path, store_info) && store_info.is_file;
      unique_fd store(ctx.fs, present ? ctx.fs.open_read(store_path) : -1);
      if (present && !store.valid()) {
        ctx.write_log("Cannot read " + describe_error(store_path, errno), LOG_LABEL2 | LOG_LEVEL1);
        ++ctx.error_count;
      }
      switch (run.read_entry(zip.get(), source, name, info, store.get(), store_path)) {
        case verify_run::compared::identical:
          ctx.write_log(strf("[%s] is the same as in the archive", shown.c_str()), LOG_LEVEL1);
          ++run.summary.identical;
          break;
        case verify_run::compared::differs:
          if (!present) {
            ctx.write_log(
                strf("ERROR: [%s] is in the archive but not in the store (%s)", shown.c_str(), store_path.c_str()),
                LOG_LABEL2 | LOG_LEVEL1);
            ++run.summary.missing_in_store;
            ++ctx.error_count;
          } else if (store.valid()) {
            ++run.summary.changed;
            store.close();
            run.list_differences(zip.get(), source, name, shown, store_path);
          }
          break;
        case verify_run::compared::damaged:
        case verify_run::compared::unreadable_file:
        case verify_run::compared::cancelled:
          break;
      }
    }
    if (!ctx.running()) break;
    rc = unzGoToNextFile(zip.get());
  }
  if (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE && ctx.running()) {
    ctx.write_log(
        strf("ERROR: the archive %s is damaged: its directory cannot be read after %llu entries (%s)", archive.c_str(),
             static_cast<unsigned long long>(seen.size()), verify_run::unzip_reason(rc, source.error_number).c_str()),
        LOG_LABEL2 | LOG_LEVEL1);
    ++run.summary.damaged;
    ++ctx.error_count;
  }

  if (ctx.running()) {
    for (const auto& [name, f] : expected) {
      if (seen.count(name) != 0) continue;
      ctx.write_log(strf("ERROR: [%s] is in the store but not in the archive", folder_path(*f).c_str()),
                    LOG_LABEL2 | LOG_LEVEL1);
      ++run.summary.missing_in_archive;
      ++ctx.error_count;
    }
    // Most likely the archive of another folder, or of the same one with
    // --folder left out: say so instead of leaving only a list of misses.
    if (!expected.empty() && !seen.empty() && run.summary.identical + run.summary.changed == 0 &&
        run.summary.missing_in_store > 0)
      ctx.write_log(strf("None of the archive's entries is a folder file below [%s]: was the backup made of "
                         "another folder?",
                         folder.name.c_str()),
                    LOG_LEVEL1);
  }

  const verify_summary& s = run.summary;
  run.summary.stopped = !ctx.running();
  if (ctx.cancelled()) ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(
      strf("Verified %d entries: %d the same, %d changed since the backup, %d damaged; %d folders missing "
           "from the store, %d missing from the archive",
           static_cast<int>(entry_number), s.identical, s.changed, s.damaged, s.missing_in_store, s.missing_in_archive),
      LOG_LABEL2 | LOG_LEVEL1);
  return run.summary;
}

void verify_new_backup(run_context& ctx, mbox_folder& folder, bool recursive) {
  if (!ctx.running()) return;
  if (ctx.error_count > 0 || ctx.made.empty()) {
    ctx.write_log("Not verified: the backup did not complete without errors", LOG_LEVEL1);
    return;
  }
  const std::string& made = ctx.made.back();
  if (made.size() > 4 && made.compare(made.size() - 4, 4, ".zip") == 0)
    verify_backup(ctx, folder, recursive, made);
  else
    ctx.write_log("Not verified: only a ZIP archive is read back, not an uncompressed copy", LOG_LEVEL1);
}

}  // namespace quorvane
