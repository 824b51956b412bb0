// quorvane-cli space: where the space of the folder (and, unless
// --no-recursive, of every folder below it) goes, and what each operation
// would free: compact the messages marked deleted, dedupe the duplicate
// copies, strip-attachments --min-size the large attachments, discard the
// kept originals. Read from the scan's records; changes nothing.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/store_run.h"
#include "discovery/folder_tree.h"
#include "mailbox/model/mail_date.h"
#include "mailbox/ops/space.h"
#include "mailbox/run/printable.h"

namespace quorvane::cli {

namespace {

// Width of a text line; print_items gives the subject or name column whatever is left of it.
constexpr std::size_t screen = 80;

// "812 B", "14.2 K", "3.0 M", "1.2 G": at most 7 columns.
std::string short_size(std::int64_t n) {
  char text[32];
  // Below 1 K the exact byte count is shown, as "812 B".
  if (n < 1024) {
    std::snprintf(text, sizeof text, "%lld B", static_cast<long long>(n));
    return text;
  }
  const char* units = "KMGTP";
  // Division starts at K, so 1536 bytes gives v = 1.5 and prints "1.5 K".
  double v = static_cast<double>(n) / 1024;
  int u = 0;
  // The number is divided again once it reaches 1000, not 1024, which keeps it at three digits
  // before the unit: 2,000,000 bytes is 1953.1 K, so it becomes 1.9 M. u stops at 4, the P in
  // units.
  while (v >= 1000 && u < 4) {
    v /= 1024;
    ++u;
  }
  // Values below 100 keep one decimal, larger ones none: 976.6 K prints as "977 K".
  std::snprintf(text, sizeof text, v < 100 ? "%.1f %c" : "%.0f %c", v, units[u]);
  return text;
}

// Columns a UTF-8 text takes, as one per character (wide scripts take more;
// a cell cut a little short is better than one that breaks the row).
std::size_t columns(const std::string& text) {
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é", two bytes, counts
  // as 1.
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++n;
  return n;
}

// Text from the store, shown safely and cut (at a character's start) to
// `width` columns, then padded to them.
std::string cell(const std::string& text, std::size_t width, bool pad = true) {
  // The text is made printable before it is measured, so the cut and the padding go by what is
  // shown.
  std::string safe = printable(text);
  if (columns(safe) > width) {
    std::size_t kept = 0;
    std::size_t at = 0;
    // Keeps width - 1 characters and stops at the first byte of the next one, so the "~" fills the
    // last column. For width 5, "abcdefg" stops at 'e' and becomes "abcd~"; the continuation bytes
    // of kept characters stay with them.
    for (; at < safe.size(); ++at) {
      if ((static_cast<unsigned char>(safe[at]) & 0xc0) != 0x80) {
        if (kept + 1 == width) break;
        ++kept;
      }
    }
    safe = safe.substr(0, at) + "~";
  }
  // min keeps the padding from going below zero when the text is already as wide as the column.
  if (pad) safe += std::string(width - std::min(width, columns(safe)), ' ');
  return safe;
}

std::string right(const std::string& text, std::size_t width) {
  // Pads on the left by bytes, which suits the ASCII sizes and counts it is given; longer text is
  // not cut.
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

std::string display_path(const mbox_folder& f) {
  const std::string path = relative_folder_path(f);
  // The root folder has an empty relative path, so its name is shown instead.
  return path.empty() ? f.name : path;
}

void print_folders(const space_report& report) {
  // 24 + 8 * 7 = 80 columns.
  std::printf("%s%s%s%s%s%s%s%s\n", cell("Folder", 24).c_str(), right("File", 8).c_str(), right("Deleted", 8).c_str(),
              right("Dupes", 8).c_str(), right("Attach", 8).c_str(), right(">=1M", 8).c_str(), right("Kept", 8).c_str(),
              right("Index", 8).c_str());
  // A row gives the name 23 columns and the file size 9, the 24 + 8 of the header, so a full-width
  // name still has a space before the size.
  const auto row = [](const std::string& name, const space_figures& g) {
    std::printf("%s%s%s%s%s%s%s%s\n", cell(name, 23).c_str(), right(short_size(g.file_bytes), 9).c_str(),
                right(short_size(g.deleted_bytes), 8).c_str(), right(short_size(g.duplicate_bytes), 8).c_str(),
                right(short_size(g.attachment_bytes), 8).c_str(), right(short_size(g.band_bytes[1]), 8).c_str(),
                right(short_size(g.kept_bytes), 8).c_str(),
                right(short_size(g.index_bytes + g.search_bytes), 8).c_str());
  };
  for (const space_folder& sf : report.folders) {
    const space_figures& g = sf.figures;
    // A folder whose file is gone is still shown when it has kept originals or index or search
    // data, since those bytes remain on disk.
    if (!sf.folder->exists && g.kept_originals == 0 && g.index_bytes + g.search_bytes == 0) continue;
    row(display_path(*sf.folder), g);
  }
  row("Total", report.total);
}

void print_total(const space_report& report) {
  const space_figures& t = report.total;
  // A count below zero means the line has none: 9 blank columns keep the sizes aligned.
  const auto line = [](const std::string& what, std::int64_t count, std::int64_t bytes, const std::string& note) {
    std::string text = "  " + cell(what, 28) + (count < 0 ? std::string(9, ' ') : right(std::to_string(count), 9)) +
                       right(short_size(bytes), 10);
    if (!note.empty()) text += "  " + note;
    std::printf("%s\n", text.c_str());
  };
  std::printf("\nIn all\n");
  line("folder files", -1, t.file_bytes, "");
  line("live messages", t.messages, t.live_bytes, "");
  line("marked deleted", t.deleted_messages, t.deleted_bytes, "compact frees");
  line("duplicate copies", t.duplicate_messages, t.duplicate_bytes, "dedupe, then compact, frees");
  line("attachments", t.attachments, t.attachment_bytes, "");
  // Only the attachment kinds with bytes are listed.
  for (std::size_t k = 0; k < attachment_kind_count; ++k)
    if (t.kind_bytes[k] != 0)
      line(std::string("  ") + attachment_kind_name(static_cast<attachment_kind>(k)), -1, t.kind_bytes[k], "");
  for (const auto& [year, bytes] : t.year_bytes)
    line(year == 0 ? std::string("  no date") : "  from " + std::to_string(year), -1, bytes, "");
  std::printf("  strip-attachments cuts, by --min-size:\n");
  // One line per band: the attachments of at least that size, and what --min-size with that band
  // would free.
  for (std::size_t b = 0; b < space_bands.size(); ++b)
    line("  of " + band_name(b) + " and more", t.band_attachments[b], t.band_bytes[b],
         "--min-size " + band_name(b) + " frees " + short_size(t.band_frees[b]));
  line("kept originals", t.kept_originals, t.kept_bytes, "discard frees");
  line("index files (.msf)", -1, t.index_bytes, "");
  line("search data (.mozmsgs)", -1, t.search_bytes, "");
}

// The Date header as yyyy-mm-dd, or as written when it cannot be read.
std::string short_date(const std::string& date) {
  // parse_mail_date gives 0 for a Date header it cannot read, and then the header is shown as
  // written.
  const double value = parse_mail_date(date);
  if (value == 0) return date;
  // The first ten characters of format_mail_date's text, with its underscores turned into hyphens,
  // give the day.
  std::string day = format_mail_date(value).substr(0, 10);
  for (char& c : day)
    if (c == '_') c = '-';
  return day;
}

void print_items(const char* heading, const std::vector<space_item>& items, bool attachments) {
  if (items.empty()) return;
  std::printf("\n%s\n", heading);
  for (const space_item& i : items) {
    // Size, folder, date, sender, then the subject or name in what is left.
    const std::string folder = i.where != nullptr ? display_path(*i.where) : i.folder;
    // The fixed columns take 8 + 2 + 14 + 1 + 10 + 1 + 18 + 1 = 55, which leaves 80 - 1 - 55 = 24
    // for the subject or name, unpadded as the last cell.
    std::string text = right(short_size(i.bytes), 8) + "  " + cell(folder, 14) + " " + cell(short_date(i.date), 10) +
                       " " + cell(i.from, 18) + " ";
    text += cell(attachments ? i.name : i.subject, screen - 1 - columns(text), false);
    std::printf("%s\n", text.c_str());
  }
}

// The figures, after what `object` already holds.
std::string figures_json(json_object object, const space_figures& g) {
  json_object kinds;
  for (std::size_t k = 0; k < attachment_kind_count; ++k)
    kinds.number(attachment_kind_name(static_cast<attachment_kind>(k)), g.kind_bytes[k]);
  std::vector<std::string> years;
  for (const auto& [year, bytes] : g.year_bytes)
    years.push_back(json_object().number("year", year).number("bytes", bytes).str());
  std::vector<std::string> bands;
  json_object strip;
  for (std::size_t b = 0; b < space_bands.size(); ++b) {
    bands.push_back(json_object()
                        .text("min_size", band_name(b))
                        .number("min_bytes", space_bands[b])
                        .number("attachments", g.band_attachments[b])
                        .number("bytes", g.band_bytes[b])
                        .str());
    strip.number(band_name(b), g.band_frees[b]);
  }
  // "frees" repeats figures under the operation that frees them: compact the deleted bytes, dedupe
  // the duplicates, discard the kept originals, and per band what strip-attachments would cut.
  return object.number("size", g.file_bytes)
      .number("messages", g.messages)
      .number("live_bytes", g.live_bytes)
      .number("deleted", g.deleted_messages)
      .number("deleted_bytes", g.deleted_bytes)
      .number("duplicates", g.duplicate_messages)
      .number("duplicate_bytes", g.duplicate_bytes)
      .number("attachments", g.attachments)
      .number("attachment_bytes", g.attachment_bytes)
      .add("attachment_kinds", kinds.str())
      .add("attachment_years", json_array(years))
      .add("attachment_bands", json_array(bands))
      .number("kept_originals", g.kept_originals)
      .number("kept_bytes", g.kept_bytes)
      .number("index_bytes", g.index_bytes)
      .number("search_bytes", g.search_bytes)
      .add("frees", json_object()
                        .number("compact", g.deleted_bytes)
                        .number("dedupe", g.duplicate_bytes)
                        .add("strip-attachments", strip.str())
                        .number("discard", g.kept_bytes)
                        .str())
      .str();
}

// The folder is the item's own folder text, and the attachment name is written only for the
// attachment list.
std::string items_json(const std::vector<space_item>& items, bool attachments) {
  std::vector<std::string> out;
  for (const space_item& i : items) {
    json_object o;
    o.text("folder", i.folder).text("date", i.date).text("from", i.from).text("subject", i.subject);
    if (attachments) o.text("name", i.name);
    out.push_back(o.number("size", i.bytes).str());
  }
  return json_array(out);
}

void print_space_json(const command_env& env, const space_report& report) {
  std::vector<std::string> folders;
  // Every folder in the report is written, including those without a file that the text table may
  // skip.
  for (const space_folder& sf : report.folders) {
    const mbox_folder& f = *sf.folder;
    json_object folder;
    folder.text("path", relative_folder_path(f)).text("name", f.name).text("file", f.filename);
    folders.push_back(figures_json(folder.boolean("exists", f.exists).boolean("scanned", f.scanned), sf.figures));
  }
  print_json(json_object()
                 .text("store", env.local_folders_dir)
                 .add("folders", json_array(folders))
                 .add("total", figures_json(json_object(), report.total))
                 .add("largest_messages", items_json(report.largest_messages, false))
                 .add("largest_attachments", items_json(report.largest_attachments, true))
                 .number("errors", env.ctx.error_count)
                 .str());
}

}  // namespace

int run_space(command_env& env) {
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  space_report report;
  // The report is handed to the run through ctx.space and read here once the run has finished.
  env.ctx.space = &report;
  // The destructor clears ctx.space on every way out, exceptions included, so the context never
  // keeps a pointer to this function's report.
  struct unset {
    run_context& ctx;
    ~unset() { ctx.space = nullptr; }
  } unset_on_exit{env.ctx};
  return run_on_store(env, {.title = "Measuring where the space goes",
                            .work = [&] { drive(env, operation_id::space); },
                            .finish =
                                [&] {
                                  // Nothing is printed when the run was cancelled or measured no
                                  // folder.
                                  if (!env.ctx.cancelled() && !report.folders.empty()) {
                                    // Output already buffered on stdout comes out before the
                                    // report.
                                    std::fflush(stdout);
                                    if (env.options.json) {
                                      print_space_json(env, report);
                                    } else {
                                      std::printf("\n");
                                      print_folders(report);
                                      print_total(report);
                                      print_items("Largest messages", report.largest_messages, false);
                                      print_items("Largest attachments", report.largest_attachments, true);
                                    }
                                  }
                                  return finish_run(env);
                                }});
}

}  // namespace quorvane::cli
