// quorvane-cli originals | restore ID | discard ID...|--older-than DAYS|--all:
// the originals that rewrites of this store kept, newest first, each with
// the number the journal gave it for good; putting one back in place of its
// folder's file (the file it replaces is kept in its turn); deleting them.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/run/printable.h"

namespace quorvane::cli {

namespace {

std::string local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The journal's entry of this store numbered `text`, offered or not (the
// restore or deletion then says why it refuses).
std::uint64_t original_number(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end != '\0' || n < 1 || errno != 0)
    throw usage_error("not a number of a kept original: " + text);
  return n;
}

kept_original entry_numbered(kept_originals& journal, const std::string& store, const std::string& text) {
  const std::uint64_t n = original_number(text);
  kept_original found;
  if (!journal.find(store, n, found))
    throw usage_error("there is no kept original " + text +
                      " of this store: it was restored or deleted, or its copy is gone (see quorvane-cli originals)");
  return found;
}

}  // namespace

int run_originals(command_env& env) {
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  kept_originals journal(env.ctx.fs, env.ctx.journal_directory);
  std::vector<refused_original> refused;
  const std::vector<kept_original> list = journal.list(env.local_folders_dir, &refused);
  if (env.options.json) {
    std::vector<std::string> kept, not_offered;
    for (const kept_original& e : list)
      kept.push_back(json_object()
                         .number("number", static_cast<std::int64_t>(e.id))
                         .text("folder", e.folder)
                         .text("operation", operation_of_tag(e.tag))
                         .number("time", static_cast<std::int64_t>(e.time))
                         .number("size", static_cast<std::int64_t>(e.size))
                         .text("copy", e.copy)
                         .boolean("finished", e.state == rewrite_state::done)
                         .str());
    for (const refused_original& r : refused)
      not_offered.push_back(json_object().text("copy", r.entry.copy).text("reason", r.reason).str());
    print_json(json_object()
                   .text("store", store_key(env.local_folders_dir))
                   .add("originals", json_array(kept))
                   .add("not_offered", json_array(not_offered))
                   .str());
    return EXIT_OK;
  }
  // Files that look like kept originals but are not offered, and why.
  const auto print_refused = [&refused] {
    for (const refused_original& r : refused)
      std::printf("Not offered: %s%s %s\n", r.entry.id != 0 ? ("#" + std::to_string(r.entry.id) + " ").c_str() : "",
                  printable(r.entry.copy).c_str(), r.reason.c_str());
  };
  if (list.empty()) {
    std::printf("No kept originals of %s\n", printable(store_key(env.local_folders_dir)).c_str());
    print_refused();
    return EXIT_OK;
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"#", "Folder", "Operation", "Time", "Size", "Copy"});
  std::uint64_t total = 0;
  bool unfinished = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const kept_original& e = list[i];
    const bool finished = e.state == rewrite_state::done;
    unfinished = unfinished || !finished;
    rows.push_back({std::to_string(e.id), printable(e.folder),
                    operation_of_tag(e.tag) + (finished ? "" : " (did not finish)"), local_time(e.time),
                    format_size(static_cast<std::int64_t>(e.size)), printable(e.copy)});
    total += e.size;
  }
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c + 1 == row.size()) {
        line += row[c];
      } else if (c == 0 || c == 4) {
        line += std::string(width[c] - row[c].size(), ' ') + row[c] + "  ";
      } else {
        line += row[c] + std::string(width[c] - row[c].size(), ' ') + "  ";
      }
    }
    std::printf("%s\n", line.c_str());
  }
  std::printf("%zu kept original%s, %s in total\n", list.size(), list.size() == 1 ? "" : "s",
              format_size(static_cast<std::int64_t>(total)).c_str());
  if (unfinished)
    std::printf(
        "\"did not finish\": kept by a run that was stopped before its end (a kill or a power cut); the folder "
        "itself holds its old file or the whole new one\n");
  print_refused();
  return EXIT_OK;
}

int run_restore(command_env& env) {
  const std::vector<std::string>& args = env.arguments.rest();
  if (args.size() != 1 || args[0].rfind("-", 0) == 0)
    throw usage_error("restore takes the number of one kept original");
  original_number(args[0]);
  if (env.checking_options) return EXIT_OK;
  kept_originals journal(env.ctx.fs, env.ctx.journal_directory);
  // Listing first records copies left by earlier versions beside their folders.
  journal.list(env.local_folders_dir);
  const kept_original chosen = entry_numbered(journal, env.local_folders_dir, args[0]);
  // A stop signal cancels the restore until the folder's name is about to
  // change; after that the restore completes.
  env.log.set_progress_state(PROGRESS_RUNNING);
  const bool restored = journal.restore(env.ctx, chosen);
  env.log.set_progress_state(PROGRESS_IDLE);
  // Done: a stop signal from now on finds nothing to stop.
  if (restored) env.log.completed_despite_stop("the restore");
  return finish_run(env);
}

void declare_discard(CLI::App& app) {
  declare_flag(app, "--all");
  declare_value(app, "--older-than");
}

int run_discard(command_env& env) {
  // Deleting changes the store's files: refused where every change is.
  if (!env.checking_options)
    if (const std::string refusal = env.account.change_refusal(); !refusal.empty()) {
      std::fflush(stdout);
      std::fprintf(stderr, "quorvane-cli: discard: %s\n", refusal.c_str());
      return EXIT_USAGE;
    }

  // An --older-than without its days can only be the last argument, so a
  // stray option before it is the first fault.
  std::vector<std::string> numbers;
  for (const std::string& a : env.arguments.rest()) {
    if (a.rfind("-", 0) == 0) throw usage_error("unexpected argument " + a);
    numbers.push_back(a);
  }
  const bool all = env.arguments.flag("--all");
  std::string days_text;
  const bool by_age = env.arguments.value("--older-than", days_text);
  if (static_cast<int>(all) + static_cast<int>(by_age) + static_cast<int>(!numbers.empty()) != 1)
    throw usage_error("discard takes numbers, --older-than DAYS or --all");
  double days = 0;
  if (by_age) {
    char* end = nullptr;
    days = std::strtod(days_text.c_str(), &end);
    if (days_text.empty() || *end != '\0' || !(days >= 0)) throw usage_error("--older-than takes a number of days");
  }
  for (const std::string& n : numbers) original_number(n);
  if (env.checking_options) return EXIT_OK;

  kept_originals journal(env.ctx.fs, env.ctx.journal_directory);
  const std::vector<kept_original> list = journal.list(env.local_folders_dir);
  std::vector<kept_original> chosen;
  if (all) {
    chosen = list;
  } else if (by_age) {
    const std::time_t limit = env.ctx.now() - static_cast<std::time_t>(days * 86400.0);
    for (const kept_original& e : list)
      if (e.time < limit) chosen.push_back(e);
  } else {
    // Every number is checked before anything is deleted.
    std::set<std::uint64_t> picked;
    for (const std::string& n : numbers) {
      kept_original e = entry_numbered(journal, env.local_folders_dir, n);
      if (picked.insert(e.id).second) chosen.push_back(std::move(e));
    }
  }
  if (chosen.empty()) {
    std::printf("No kept originals to delete\n");
    return EXIT_OK;
  }
  // A stop signal ends the deletion between two files.
  env.log.set_progress_state(PROGRESS_RUNNING);
  const std::uint64_t freed = journal.discard(env.ctx, chosen);
  env.log.set_progress_state(PROGRESS_IDLE);
  std::printf("Deleted %d kept original%s, %s freed\n", env.ctx.done_count, env.ctx.done_count == 1 ? "" : "s",
              format_size(static_cast<std::int64_t>(freed)).c_str());
  return finish_run(env);
}

}  // namespace quorvane::cli
