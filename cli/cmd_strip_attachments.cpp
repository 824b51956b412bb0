// quorvane-cli strip-attachments FILTERS [--save-to DIR] [--list]: cuts the
// attachments that match every filter given out of their messages, leaving
// a short note in their place; with --save-to each is first saved under DIR
// and the note becomes Thunderbird's own mark of a detached attachment. At least one filter is needed, so that a bare
// command never empties a whole store of its attachments.

#include <fnmatch.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_chooser.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/store_run.h"
#include "mailbox/model/mail_date.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/ops/detach.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"
#include "mailbox/ops/strip.h"

namespace quorvane::cli {

namespace {

// The criteria that are set must all hold; among the --name patterns one is enough.
struct attachment_filter {
  bool has_min_size = false;
  std::int64_t min_size = 0;
  std::vector<std::string> names;  // any of them may match
  bool has_older_than = false;
  double older_than = 0;  // a parse_mail_date value: local midnight of that day

  // True when no criterion was given; with --list that means every attachment is shown.
  bool empty() const { return !has_min_size && names.empty() && !has_older_than; }

  bool matches(const message_part& part) const {
    // An attachment exactly min_size bytes long passes.
    if (has_min_size && part.size < min_size) return false;
    if (!names.empty()) {
      bool any = false;
      for (const auto& glob : names)
        if (fnmatch(glob.c_str(), part.filename.c_str(), FNM_CASEFOLD) == 0) any = true;
      if (!any) return false;
    }
    if (has_older_than) {
      // 0 is what an absent or unreadable Date header gives: its age is
      // unknown, so it is not old enough.
      const double date = parse_mail_date(part.message->date);
      // Only attachments dated before that day's start pass; one from the day itself has date >=
      // older_than and stays.
      if (date == 0 || date >= older_than) return false;
    }
    return true;
  }
};

// Digits, then at most one letter K, M or G in either case, and nothing after it: "3M" gives 3 ×
// 1048576 = 3145728, while "3.5M" stops at the '.' and is refused.
std::int64_t parse_size(const std::string& text) {
  const auto bad = [] { return usage_error("--min-size takes a byte count with an optional K, M or G suffix"); };
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Refuses the digit before it could overflow value; the bound is a little below the exact
    // limit.
    if (value > (INT64_MAX / 10) - 10) throw bad();
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  // Text that does not start with a digit, such as "" or "K", is refused.
  if (i == 0) throw bad();
  std::int64_t unit = 1;
  if (i < text.size()) {
    switch (text[i]) {
      case 'k':
      case 'K':
        unit = std::int64_t{1} << 10;
        break;
      case 'm':
      case 'M':
        unit = std::int64_t{1} << 20;
        break;
      case 'g':
      case 'G':
        unit = std::int64_t{1} << 30;
        break;
      default:
        throw bad();
    }
    if (++i != text.size()) throw bad();
  }
  // Refuses a count whose product with the unit would overflow int64.
  if (value > INT64_MAX / unit) throw bad();
  return value * unit;
}

// Days since 30 December 1899 of a calendar date, the scale of parse_mail_date.
std::int64_t day_number(int y, int m, int d) {
  // Counts from a year that starts in March, so February comes last and its leap day needs no
  // special case; era counts whole 400-year cycles of 146097 days. Taking away 1899-12-30 makes
  // that day 0, so 1900-01-01 is 2.
  const auto civil = [](std::int64_t yy, int mm, int dd) {
    yy -= mm <= 2;
    const std::int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    const std::int64_t yoe = yy - era * 400;
    const std::int64_t doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
  };
  return civil(y, m, d) - civil(1899, 12, 30);
}

double parse_day(const std::string& text) {
  const auto bad = [] { return usage_error("--older-than takes a date written YYYY-MM-DD"); };
  // The form is checked before std::stoi reads the parts, so stoi only ever sees digits.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') throw bad();
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') throw bad();
  const int y = std::stoi(text.substr(0, 4));
  const int m = std::stoi(text.substr(5, 2));
  const int d = std::stoi(text.substr(8, 2));
  // February allows 29 here; the leap-year test below refuses it in other years: 2023-02-29 and
  // 1900-02-29 fail, 2024-02-29 and 2000-02-29 pass.
  static constexpr int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > month_days[m - 1]) throw bad();
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) throw bad();
  return static_cast<double>(day_number(y, m, d));
}

// Ticks exactly the offered attachments that pass the filter.
class filter_chooser : public cli_chooser {
 public:
  filter_chooser(reporter& log, const attachment_filter& filter) : cli_chooser(log), filter_(filter) {}

 protected:
  void default_ticks(select_mode, std::vector<selection_row>& rows) override {
    // Rows without an attachment part are never ticked; the select mode plays no part.
    for (auto& row : rows) row.ticked = row.part != nullptr && filter_.matches(*row.part);
  }

 private:
  // Held by reference, so the filter must outlive the chooser, as it does in
  // run_strip_attachments, where both are locals and the filter is declared first.
  const attachment_filter& filter_;
};

// Tabs inside header values would break the columns.
std::string cell(std::string text) {
  // Tabs and line breaks become spaces so each listed attachment stays one line of tab-separated
  // columns.
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// The attachments offered, the ones the filter lets through and their
// numbers among the offered, as a listing prints them.
struct attachment_listing {
  bool cancelled = false;
  std::vector<selection_row> rows;
  std::vector<selection_row> listed;
  // Parallel to listed: each entry's 1-based position among all the rows offered.
  std::vector<std::size_t> numbers;
};

void find_attachments(command_env& env, const attachment_filter& filter, attachment_listing& found) {
  scan_folders(env.ctx, *env.folder, env.options.recursive);
  found.cancelled = env.ctx.cancelled();
  if (found.cancelled) return;
  std::vector<selection_row>& rows = found.rows;
  // The folder's own attachments come first and then those of each folder below it, and the
  // numbers follow this order.
  add_attachment_candidates(*env.folder, rows);
  if (env.options.recursive)
    for (mbox_folder* sub : env.folder->descendants) add_attachment_candidates(*sub, rows);
  // Only the listed ones are read for their content.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!filter.empty() && !filter.matches(*rows[i].part)) continue;
    found.listed.push_back(rows[i]);
    // Numbers count among every attachment offered, not only the listed ones: when 5 are offered
    // and the 2nd and 5th match, they print as 2 and 5.
    found.numbers.push_back(i + 1);
  }
  check_decoding(env.ctx, found.listed);
}

int print_attachments(command_env& env, const attachment_filter& filter, const attachment_listing& found) {
  // A cancelled search prints nothing and ends the run with the error exit code.
  if (found.cancelled) return EXIT_ERRORS;
  const std::vector<selection_row>& rows = found.rows;
  const std::vector<selection_row>& listed = found.listed;
  const std::vector<std::size_t>& numbers = found.numbers;
  std::fflush(stdout);

  if (env.options.json) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      const mbox_message& m = *listed[i].message;
      items.push_back(json_object()
                          .number("number", static_cast<std::int64_t>(numbers[i]))
                          .text("folder", folder_path(*m.folder))
                          .text("date", m.date)
                          .text("from", m.from)
                          .text("subject", m.subject)
                          .text("name", listed[i].part->filename)
                          .number("size", listed[i].part->size)
                          .boolean("decodable", !listed[i].undecodable)
                          .str());
    }
    print_json(json_object()
                   .add("attachments", json_array(items))
                   .number("offered", static_cast<std::int64_t>(rows.size()))
                   .str());
    return EXIT_OK;
  }
  int shown = 0;
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const message_part& p = *listed[i].part;
    ++shown;
    bytes += p.size;
    const mbox_message& m = *listed[i].message;
    // An attachment that would not decode cannot be saved with --save-to.
    std::printf("%zu\t%s\t%s\t%s\t%s\t%s%s\n", numbers[i], cell(folder_path(*m.folder)).c_str(), cell(m.date).c_str(),
                cell(m.from).c_str(), cell(p.filename).c_str(), format_size(p.size).c_str(),
                listed[i].undecodable ? "\tcannot be decoded" : "");
  }
  // With a filter the summary also gives how many were offered: "2 of 5 attachments match".
  if (filter.empty())
    std::printf("%d attachments, %s\n", shown, format_size(bytes).c_str());
  else
    std::printf("%d of %zu attachments match, %s\n", shown, rows.size(), format_size(bytes).c_str());
  return EXIT_OK;
}

}  // namespace

void declare_strip_attachments(CLI::App& app) {
  declare_flag(app, "--list");
  declare_value(app, "--min-size");
  // --name may be given more than once, and each adds a pattern.
  declare_values(app, "--name");
  declare_value(app, "--older-than");
  declare_value(app, "--save-to");
}

int run_strip_attachments(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool list = options.flag("--list");
  attachment_filter filter;
  std::string text;
  if (options.value("--min-size", text)) {
    filter.has_min_size = true;
    filter.min_size = parse_size(text);
  }
  filter.names = options.values("--name");
  if (options.value("--older-than", text)) {
    filter.has_older_than = true;
    filter.older_than = parse_day(text);
  }
  std::string save_to;
  // --save-to given with empty text is refused, so an empty save_to later always means no saving.
  if (options.value("--save-to", save_to) && save_to.empty()) throw usage_error("--save-to takes a directory");
  options.finish();
  // Only --list may run without a filter; stripping always needs at least one.
  if (!list && filter.empty())
    throw usage_error(
        "strip-attachments needs at least one filter (--min-size, --name or --older-than): without one it would cut "
        "every attachment; use --list to see them");
  if (env.checking_options) return EXIT_OK;

  if (list) {
    attachment_listing found;
    return run_on_store(env, {.title = "Finding attachments",
                              .work = [&] { find_attachments(env, filter, found); },
                              .finish = [&] { return print_attachments(env, filter, found); }});
  }

  filter_chooser chooser(env.log, filter);
  // The save directory is made absolute before the run; empty leaves saving off.
  env.ctx.save_attachments_to = save_to.empty() ? std::string() : platform::absolute_path(save_to);
  // The chooser answers the operation's attachment choice with exactly the attachments the filter
  // matches.
  return run_on_store(env, {.title = "Removing attachments", .answers = &chooser, .work = [&] {
                              drive(env, operation_id::strip_attachments);
                            }});
}

}  // namespace quorvane::cli
