/*
 * Measures where the space of a folder, and of those below it when recursive, goes. For each
 * folder it gives the file size, live and deleted message bytes, and attachments by kind, year and
 * size band with what stripping them would free. It also gives the copies dedupe would mark, the
 * originals the journal keeps, and the index and search data beside the file. Message and
 * attachment sizes are rebuilt with a line-end width measured from each file, so LF and CR LF
 * files both come out near their size on disk. A bounded keeper tracks the largest messages and
 * attachments across all folders, and space_folders scans first, then measures, logs totals and
 * hands the report to the run.
 */
#include "mailbox/ops/space.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "mailbox/model/mail_date.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"
#include "mailbox/ops/strip.h"

namespace quorvane {

namespace {

// Only ASCII capitals change; other bytes, such as those of UTF-8 names, pass through as they are.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The caller passes a lower-cased name, and only the text after the last dot counts: "scan.tar.gz"
// gives "gz" and so archives. A name ending in a dot gives an empty extension and so other.
attachment_kind kind_of_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return attachment_kind::other;
  const std::string ext = name.substr(dot + 1);
  static const struct {
    const char* ext;
    attachment_kind kind;
  } families[] = {
      {"jpg", attachment_kind::images},   {"jpeg", attachment_kind::images},  {"png", attachment_kind::images},
      {"gif", attachment_kind::images},   {"bmp", attachment_kind::images},   {"tif", attachment_kind::images},
      {"tiff", attachment_kind::images},  {"heic", attachment_kind::images},  {"webp", attachment_kind::images},
      {"svg", attachment_kind::images},   {"pdf", attachment_kind::pdf},      {"doc", attachment_kind::office},
      {"docx", attachment_kind::office},  {"xls", attachment_kind::office},   {"xlsx", attachment_kind::office},
      {"ppt", attachment_kind::office},   {"pptx", attachment_kind::office},  {"odt", attachment_kind::office},
      {"ods", attachment_kind::office},   {"odp", attachment_kind::office},   {"rtf", attachment_kind::office},
      {"csv", attachment_kind::office},   {"zip", attachment_kind::archives}, {"7z", attachment_kind::archives},
      {"rar", attachment_kind::archives}, {"gz", attachment_kind::archives},  {"tgz", attachment_kind::archives},
      {"tar", attachment_kind::archives}, {"bz2", attachment_kind::archives}, {"xz", attachment_kind::archives},
      {"mp3", attachment_kind::media},    {"wav", attachment_kind::media},    {"ogg", attachment_kind::media},
      {"m4a", attachment_kind::media},    {"flac", attachment_kind::media},   {"mp4", attachment_kind::media},
      {"mov", attachment_kind::media},    {"avi", attachment_kind::media},    {"mkv", attachment_kind::media},
      {"webm", attachment_kind::media},
  };
  // A linear search; the first entry with an equal extension decides.
  for (const auto& f : families)
    if (ext == f.ext) return f.kind;
  return attachment_kind::other;
}

// The Date header's year in local time; 0 when it cannot be read.
int year_of(const std::string& date) {
  // A date that parse_mail_date cannot read comes back as 0 and lands in year 0.
  const double value = parse_mail_date(date);
  if (value == 0) return 0;
  const std::string text = format_mail_date(value);
  int year = 0;
  // Up to four leading digits of the formatted date make the year; a text that does not start with
  // a digit gives 0.
  for (std::size_t i = 0; i < 4 && i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    year = year * 10 + (text[i] - '0');
  return year;
}

// The folder's path below the store's root, as the journal names it: "Inbox/Work".
std::string path_in_store(const mbox_folder& folder) {
  // The loop stops before the root, so its name never enters the path: root, Inbox, Work gives
  // "Inbox/Work". The root itself gives just its own name.
  std::string path = folder.name;
  for (const mbox_folder* f = folder.parent; f != nullptr && f->parent != nullptr; f = f->parent)
    path = f->name + "/" + path;
  return path;
}

const mbox_folder& root_of(const mbox_folder& folder) {
  const mbox_folder* f = &folder;
  while (f->parent != nullptr) f = f->parent;
  return *f;
}

// Summed sizes of the regular files in a directory and the directories in
// it; links are not followed, so nothing outside is counted.
std::int64_t directory_bytes(file_system& fs, const std::string& directory, int depth) {
  std::vector<dir_entry> entries;
  // Recursion stops below nine levels, and a directory that cannot be listed counts 0.
  if (depth > 8 || !fs.list_dir(directory, entries)) return 0;
  std::int64_t sum = 0;
  for (const dir_entry& e : entries) {
    const std::string path = directory + "/" + e.name;
    file_info info;
    // Links and entries that cannot be stat-ed are passed over; entries that are neither a file
    // nor a directory add nothing.
    if (e.is_link || !fs.stat(path, info, false)) continue;
    if (info.is_dir)
      sum += directory_bytes(fs, path, depth + 1);
    else if (info.is_file)
      sum += static_cast<std::int64_t>(info.size);
  }
  return sum;
}

void index_and_search(file_system& fs, const mbox_folder& folder, space_figures& g) {
  // The root stands for the store's directory and has neither.
  if (folder.parent == nullptr || folder.filename.empty()) return;
  file_info info;
  // A missing index or search directory leaves its figure as it was.
  if (fs.stat(folder.filename + ".msf", info, false) && info.is_file)
    g.index_bytes = static_cast<std::int64_t>(info.size);
  const std::string search = folder.filename + ".mozmsgs";
  if (fs.stat(search, info, false) && info.is_dir) g.search_bytes = directory_bytes(fs, search, 0);
}

// Keeps the `top` largest items seen, without holding every message of a large store.
class largest {
 public:
  // Until `top` items are held, the floor is -1 and every size is taken. After that, only sizes
  // above the floor are taken, so on a tie the first one seen stays. The buffer grows to four
  // times `top` before a trim, so the sort runs once per batch rather than once per offer.
  void offer(const mbox_message* message, const message_part* part, std::int64_t bytes) {
    if (kept_.size() >= space_report::top && bytes <= floor_) return;
    kept_.push_back({message, part, bytes});
    if (kept_.size() >= 4 * space_report::top) trim();
  }
  // One last trim, so at most `top` items come out, largest first.
  std::vector<space_item> items() {
    trim();
    std::vector<space_item> out;
    for (const candidate& c : kept_) {
      const mbox_message& m = *c.message;
      out.push_back({folder_path(*m.folder), m.date, m.from, m.subject, c.part ? c.part->filename : std::string(),
                     c.bytes, m.folder});
    }
    return out;
  }

 private:
  struct candidate {
    const mbox_message* message;
    const message_part* part;
    std::int64_t bytes;
  };
  void trim() {
    // Stable, so that equal sizes keep the walk's order from run to run.
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const candidate& a, const candidate& b) { return a.bytes > b.bytes; });
    if (kept_.size() > space_report::top) kept_.resize(space_report::top);
    // The floor is set only once a full `top` is held; with fewer, everything is still taken.
    if (kept_.size() == space_report::top) floor_ = kept_.back().bytes;
  }
  std::vector<candidate> kept_;
  std::int64_t floor_ = -1;
};

// Each line of the replacement note counts with its line end of 1 or 2 bytes, which is what a
// strip writes in place of the part.
std::int64_t note_bytes(const message_part& part, const std::string& app_title, int line_end) {
  std::int64_t sum = 0;
  for (const std::string& line : replacement_note(part, app_title))
    sum += static_cast<std::int64_t>(line.size()) + line_end;
  return sum;
}

}  // namespace

// Both `other` and any value outside the enum give "other".
const char* attachment_kind_name(attachment_kind kind) {
  switch (kind) {
    case attachment_kind::images:
      return "images";
    case attachment_kind::pdf:
      return "pdf";
    case attachment_kind::office:
      return "office";
    case attachment_kind::archives:
      return "archives";
    case attachment_kind::media:
      return "audio-video";
    case attachment_kind::other:
      break;
  }
  return "other";
}

attachment_kind kind_of_attachment(std::string_view content_type, std::string_view file_name) {
  // The content type is matched without regard to case, so "IMAGE/PNG" gives images. It is checked
  // before the name: "application/pdf" named "x.zip" is pdf.
  const std::string type = lower(content_type);
  // rfind from position 0 only matches at the start, so this is a prefix test.
  const auto starts = [&type](std::string_view prefix) { return type.rfind(prefix, 0) == 0; };
  if (starts("image/")) return attachment_kind::images;
  if (starts("audio/") || starts("video/")) return attachment_kind::media;
  if (type == "application/pdf") return attachment_kind::pdf;
  if (type == "application/zip" || type == "application/x-zip-compressed" || type == "application/gzip" ||
      type == "application/x-gzip" || type == "application/x-tar" || type == "application/x-7z-compressed" ||
      type == "application/vnd.rar" || type == "application/x-rar-compressed")
    return attachment_kind::archives;
  if (type == "application/msword" || type == "application/rtf" || type == "text/csv" ||
      starts("application/vnd.openxmlformats-officedocument.") || starts("application/vnd.ms-") ||
      starts("application/vnd.oasis.opendocument."))
    return attachment_kind::office;
  // A type that says nothing of the content (octet-stream, or none at all):
  // the name's extension does.
  return kind_of_extension(lower(file_name));
}

// An exact multiple of 1 MiB is named in M, anything else in whole KiB with the rest dropped.
// Example: 1048576 gives "1M" and 1536000 gives "1500K".
std::string band_name(std::size_t band) {
  const std::int64_t n = space_bands[band];
  if (n % (std::int64_t{1} << 20) == 0) return std::to_string(n >> 20) + "M";
  return std::to_string(n >> 10) + "K";
}

void space_figures::add(const space_figures& o) {
  file_bytes += o.file_bytes;
  messages += o.messages;
  live_bytes += o.live_bytes;
  deleted_messages += o.deleted_messages;
  deleted_bytes += o.deleted_bytes;
  duplicate_messages += o.duplicate_messages;
  duplicate_bytes += o.duplicate_bytes;
  attachments += o.attachments;
  attachment_bytes += o.attachment_bytes;
  for (std::size_t i = 0; i < kind_bytes.size(); ++i) kind_bytes[i] += o.kind_bytes[i];
  // Years merge by key, so a year only one side has is added as it is.
  for (const auto& [year, bytes] : o.year_bytes) year_bytes[year] += bytes;
  for (std::size_t i = 0; i < space_bands.size(); ++i) {
    band_attachments[i] += o.band_attachments[i];
    band_bytes[i] += o.band_bytes[i];
    band_frees[i] += o.band_frees[i];
  }
  kept_originals += o.kept_originals;
  kept_bytes += o.kept_bytes;
  index_bytes += o.index_bytes;
  search_bytes += o.search_bytes;
}

double line_end_width(const mbox_folder& folder) {
  std::int64_t text = 0;
  std::int64_t lines = 0;
  for (const auto& m : folder.messages) {
    text += m->size - 2 * m->linecount;
    lines += m->linecount;
  }
  // With no lines at all, plain LF is assumed.
  if (lines == 0) return 1;
  // What the file holds beyond the lines' text and one byte per line end
  // is the CRs of CR LF ends (and the few bytes of any text before the
  // first message, or one less without a last line end). A file of one
  // kind of line end comes out exactly 1 or 2.
  const double share =
      static_cast<double>(static_cast<std::int64_t>(folder.scanned_size) - text - lines) / static_cast<double>(lines);
  // Shares near 0 or 1 snap to exact widths, so small bytes outside the messages do not skew a
  // clean file. Example: 10 lines of 100 text bytes in a file of 120 bytes gives a share of
  // (120-100-10)/10 = 1, so the width is 2.
  if (share < 0.01) return 1;
  if (share > 0.99) return 2;
  return 1 + share;
}

std::int64_t message_bytes(const mbox_message& m, double eol_width) {
  // Two bytes per line come off the size and the measured width goes back on per line. Example:
  // size 120, 10 lines and width 1 give 110.
  return m.size - 2 * m.linecount + std::llround(static_cast<double>(m.linecount) * eol_width);
}

space_report measure_space(run_context& ctx, mbox_folder& folder, bool recursive) {
  space_report report;
  report.complete = true;
  // Folders are indexed by pointer and by store path, so the duplicate pass, which has messages,
  // and the journal pass, which has paths, can find their figures.
  std::unordered_map<const mbox_folder*, std::size_t> index_of;
  std::unordered_map<std::string, std::size_t> by_path;
  std::vector<double> widths;
  largest messages;
  largest attachments;

  for (mbox_folder* f : folder_and_below(folder, recursive)) {
    index_of[f] = report.folders.size();
    by_path[path_in_store(*f)] = report.folders.size();
    report.folders.push_back({f, {}});
    space_figures& g = report.folders.back().figures;
    // A folder whose file exists but was not scanned makes the report incomplete; a folder without
    // a file does not.
    if (f->exists && !f->scanned) report.complete = false;
    const double width = line_end_width(*f);
    widths.push_back(width);
    // A folder without a file keeps a file size of 0 but still gets its index and search data.
    if (f->exists) g.file_bytes = static_cast<std::int64_t>(f->scanned_size);
    index_and_search(ctx.fs, *f, g);

    for (const auto& owned : f->messages) {
      const mbox_message& m = *owned;
      const std::int64_t bytes = message_bytes(m, width);
      // As compact decides: only a status line carries the deleted flag.
      if (!m.status.empty() && is_deleted(m)) {
        ++g.deleted_messages;
        g.deleted_bytes += bytes;
      } else {
        ++g.messages;
        g.live_bytes += bytes;
        // Only live messages compete for the largest list.
        messages.offer(&m, nullptr, bytes);
      }
    }

    // The attachments strip-attachments offers, sized as it cuts them: the
    // part's lines go and its note comes in their place.
    std::vector<selection_row> rows;
    add_attachment_candidates(*f, rows);
    // Notes are sized with CR LF when the run writes CR LF or when the folder is mostly CR LF
    // (width 1.5 or more).
    const bool crlf_notes = ctx.line_ends == line_end_mode::crlf || width >= 1.5;
    for (const selection_row& row : rows) {
      const message_part& p = *row.part;
      // The attachment's size, plus its line ends at the folder's own width.
      const std::int64_t bytes = p.size + std::llround(static_cast<double>(p.linecount) * width);
      ++g.attachments;
      g.attachment_bytes += bytes;
      g.kind_bytes[static_cast<std::size_t>(kind_of_attachment(p.content_type, p.filename))] += bytes;
      g.year_bytes[year_of(row.message->date)] += bytes;
      // The bands add up: an attachment counts in every band whose threshold its size reaches, not
      // only in the highest one. Each band's free figure is its bytes less the note that would
      // replace them.
      for (std::size_t b = 0; b < space_bands.size(); ++b) {
        // strip-attachments --min-size compares the size it lists.
        if (p.size < space_bands[b]) continue;
        ++g.band_attachments[b];
        g.band_bytes[b] += bytes;
        g.band_frees[b] += bytes - note_bytes(p, ctx.app_title, crlf_notes ? 2 : 1);
      }
      attachments.offer(row.message, &p, bytes);
    }
  }

  // The copies dedupe would mark deleted: its own groups over the whole
  // selection, the copies it proposes (true copies of each kept one).
  for (const duplicate_group& group : find_duplicate_groups(ctx, folder, recursive, dedupe_options{})) {
    for (const duplicate_copy& c : group.copies) {
      // Only true copies count; copies of other roles stay out of the figures.
      if (c.role != copy_role::same_content) continue;
      const mbox_message* m = c.message;
      const auto at = index_of.find(m->folder);
      // A copy in a folder outside the measured ones is skipped.
      if (at == index_of.end()) continue;
      space_figures& g = report.folders[at->second].figures;
      ++g.duplicate_messages;
      // Each copy is sized with the line-end width of its own folder, which can differ from the
      // kept copy's folder.
      g.duplicate_bytes += message_bytes(*m, widths[at->second]);
    }
  }

  // What discard would delete: the copies `originals` offers for the
  // folders measured. Read only, so the journal is left as it is.
  kept_originals kept(ctx.fs, ctx.journal_directory);
  // Journal entries are matched on the store path path_in_store gives; entries for folders not
  // measured are skipped.
  for (const kept_original& e : kept.list(root_of(folder).filename, nullptr, false)) {
    const auto at = by_path.find(e.folder);
    if (at == by_path.end()) continue;
    space_figures& g = report.folders[at->second].figures;
    ++g.kept_originals;
    g.kept_bytes += static_cast<std::int64_t>(e.size);
  }

  // The total is summed after the duplicate and journal passes, so it includes their figures.
  for (const space_folder& sf : report.folders) report.total.add(sf.figures);
  report.largest_messages = messages.items();
  report.largest_attachments = attachments.items();
  return report;
}

void space_folders(run_context& ctx, mbox_folder& folder, bool recursive) {
  scan_folders(ctx, folder, recursive);
  // After a cancelled scan nothing is measured and no totals are logged.
  if (!ctx.running()) return;
  space_report report = measure_space(ctx, folder, recursive);
  const space_figures& t = report.total;
  ctx.done_count = static_cast<std::int32_t>(report.folders.size());
  // "To free" counts only deleted and duplicate bytes; attachments and kept originals are reported
  // but not added to it.
  ctx.write_log(strf("Measured %d folders: %s in folder files, %s to free", ctx.done_count,
                     format_size(t.file_bytes).c_str(), format_size(t.deleted_bytes + t.duplicate_bytes).c_str()),
                LOG_LABEL2 | LOG_LEVEL1);
  // The report is moved out only when the run has somewhere to put it; otherwise the log line is
  // all that remains.
  if (ctx.space != nullptr) *ctx.space = std::move(report);
}

}  // namespace quorvane
