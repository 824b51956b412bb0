/*
 * Answers the engine's selection questions from command-line options. parse_picks turns the --pick
 * text into 1-based positions. choose then does one of three things: prints the offered rows
 * (tab-separated or as JSON) and reports a cancel, ticks the default rows, or ticks exactly the
 * picked positions. Picks are checked against the number of rows offered before any tick changes,
 * so a bad pick leaves the rows as they were.
 */
#include "cli/cli_chooser.h"

#include "cli/json_writer.h"

#include <cerrno>
#include <cstdlib>

#include "cli/usage_error.h"
#include "mailbox/model/mail_text.h"

namespace quorvane::cli {

namespace {

int parse_position(const std::string& text, const std::string& option) {
  char* end = nullptr;
  errno = 0;
  // errno is cleared first because strtol only sets it on overflow; end must reach the terminator
  // so "3x" is refused, and the range of 1 to 1,000,000,000 fits in an int.
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < 1 || v > 1000000000)
    throw usage_error(option + " takes positions like 1,4,7 or 2-5, not \"" + text + "\"");
  return static_cast<int>(v);
}

// Tabs and line ends inside header values would break the columns.
std::string cell(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

std::vector<int> cli_chooser::parse_picks(const std::string& text, const std::string& option) {
  std::vector<int> out;
  std::size_t pos = 0;
  // Using <= lets a trailing comma yield an empty last item, which parse_position rejects; an
  // empty text is one empty item and is rejected too.
  while (pos <= text.size()) {
    std::size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const std::string item = text.substr(pos, comma - pos);
    // Only the first dash splits a range, so "2-5" gives 2, 3, 4 and 5, while "2-3-4" fails when
    // parsing "3-4".
    const std::size_t dash = item.find('-');
    if (dash == std::string::npos) {
      out.push_back(parse_position(item, option));
    } else {
      const int from = parse_position(item.substr(0, dash), option);
      const int to = parse_position(item.substr(dash + 1), option);
      if (to < from) throw usage_error(option + ": the range " + item + " runs backwards");
      // A range expands to every position in it, and duplicate picks are kept; ticking the same
      // row twice has no further effect.
      for (int i = from; i <= to; ++i) out.push_back(i);
    }
    pos = comma + 1;
  }
  return out;
}

void cli_chooser::print_rows(std::FILE* out, select_mode mode, const std::vector<selection_row>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const selection_row& r = rows[i];
    const mbox_message& m = *r.message;
    const bool part = mode == SELECT_ATTACHMENTS && r.part != nullptr;
    std::fprintf(out, "%zu\t%s\t%s\t%s\t%s\t%s\n", i + 1, cell(folder_path(*m.folder)).c_str(), cell(m.date).c_str(),
                 cell(m.from).c_str(), cell(part ? r.part->filename : m.subject).c_str(),
                 format_size(part ? r.part->size : m.size).c_str());
  }
  std::fflush(out);
}

void cli_chooser::print_rows_json(select_mode mode, const std::vector<selection_row>& rows) {
  std::vector<std::string> items;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const selection_row& r = rows[i];
    const mbox_message& m = *r.message;
    const bool part = mode == SELECT_ATTACHMENTS && r.part != nullptr;
    json_object item;
    item.number("number", static_cast<std::int64_t>(i + 1))
        .text("folder", folder_path(*m.folder))
        .text("date", m.date)
        .text("from", m.from)
        .text("subject", m.subject);
    if (part) item.text("name", r.part->filename);
    item.number("size", part ? r.part->size : m.size);
    items.push_back(item.str());
  }
  print_json(json_object().add("messages", json_array(items)).str());
}

void cli_chooser::default_ticks(select_mode mode, std::vector<selection_row>& rows) {
  // Keep rows arrive with the first copy of every group ticked already.
  if (mode == SELECT_KEEP) return;
  for (auto& r : rows) r.ticked = true;
}

bool cli_chooser::choose(select_mode mode, const std::string& /*caption*/, std::vector<selection_row>& rows) {
  if (list_only_) {
    if (json_)
      print_rows_json(mode, rows);
    else
      print_rows(out_, mode, rows);
    return false;
  }
  if (picks_.empty()) {
    default_ticks(mode, rows);
    return true;
  }
  // Positions are 1-based, so a pick equal to rows.size() is the last row; any larger pick stops
  // the command.
  for (int p : picks_)
    if (static_cast<std::size_t>(p) > rows.size())
      throw usage_error(strf("--pick %d: only %zu were offered", p, rows.size()));
  for (auto& r : rows) r.ticked = false;
  for (int p : picks_) rows[static_cast<std::size_t>(p - 1)].ticked = true;
  return true;
}

}  // namespace quorvane::cli
