// quorvane-cli dedupe [--list]: marks all but one copy of every message
// that occurs more than once (equal Message-ID) as deleted. The copy with
// the most lines is kept. --list shows the groups and changes nothing.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli_chooser.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/store_run.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"

namespace quorvane::cli {

namespace {

// Tabs inside header values would break the columns.
std::string cell(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

void print_groups(const std::vector<mbox_message*>& candidates) {
  std::vector<selection_row> rows;
  rows.reserve(candidates.size());
  for (mbox_message* m : candidates) rows.push_back({m, nullptr, false});
  chooser::tick_first_of_runs(rows);

  int groups = 0;
  int removals = 0;
  for (const auto& row : rows) {
    const mbox_message& m = *row.message;
    if (row.ticked) {
      ++groups;
      std::printf("\nMessage-ID: %s\n", cell(m.message_id).c_str());
    } else {
      ++removals;
    }
    std::printf("  %-6s\t%s\t%s\t%s\t%s\t%lld lines\n", row.ticked ? "keep" : "remove",
                cell(folder_path(*m.folder)).c_str(), cell(m.date).c_str(), cell(m.from).c_str(),
                cell(m.subject).c_str(), static_cast<long long>(m.linecount));
  }
  std::printf("\n%d groups of duplicates, %d copies would be removed\n", groups, removals);
}

void print_groups_json(const std::vector<mbox_message*>& candidates) {
  std::vector<selection_row> rows;
  rows.reserve(candidates.size());
  for (mbox_message* m : candidates) rows.push_back({m, nullptr, false});
  chooser::tick_first_of_runs(rows);
  std::vector<std::string> groups;
  std::vector<std::string> copies;
  std::string message_id;
  const auto close_group = [&] {
    if (!copies.empty())
      groups.push_back(json_object().text("message_id", message_id).add("copies", json_array(copies)).str());
    copies.clear();
  };
  for (const auto& row : rows) {
    const mbox_message& m = *row.message;
    if (row.ticked) {
      close_group();
      message_id = m.message_id;
    }
    copies.push_back(json_object()
                         .boolean("keep", row.ticked)
                         .text("folder", folder_path(*m.folder))
                         .text("date", m.date)
                         .text("from", m.from)
                         .text("subject", m.subject)
                         .number("lines", m.linecount)
                         .str());
  }
  close_group();
  print_json(json_object().add("groups", json_array(groups)).str());
}

}  // namespace

void declare_dedupe(CLI::App& app) { declare_flag(app, "--list"); }

int run_dedupe(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool list = options.flag("--list");
  options.finish();
  if (env.checking_options) return EXIT_OK;

  if (list) {
    bool cancelled = false;
    std::vector<mbox_message*> candidates;
    const auto find = [&] {
      scan_folders(env.ctx, *env.folder, env.options.recursive);
      cancelled = env.ctx.cancelled();
      if (!cancelled) candidates = duplicate_candidates(*env.folder, env.options.recursive);
    };
    const auto print = [&] {
      if (cancelled) return EXIT_ERRORS;
      std::fflush(stdout);
      if (env.options.json)
        print_groups_json(candidates);
      else if (candidates.empty())
        std::printf("No duplicate messages found!\n");
      else
        print_groups(candidates);
      return EXIT_OK;
    };
    return run_on_store(env, {.title = "Finding duplicates", .work = find, .finish = print});
  }

  // Without picks the command line takes the proposal: the first, largest
  // copy of every group is kept.
  cli_chooser chooser(env.log);
  return run_on_store(
      env, {.title = "Removing duplicates", .answers = &chooser, .work = [&] { drive(env, operation_id::dedupe); }});
}

}  // namespace quorvane::cli
