// quorvane-cli split [--max-size SIZE] [--dry-run]: cuts the folder (and,
// unless --no-recursive, every folder below it) whose file is larger than
// SIZE into the folder and new folders beside it ("Inbox 2", "Inbox 3"...),
// between messages and in file order. The original of every split folder is
// kept as --backup-mode says, and restore takes the whole split back.
// --dry-run lists what would go where and changes nothing.

#include <cstdio>

#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/attachment_filter.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/split.h"

namespace quorvane::cli {

namespace {

std::string size_text(std::uint64_t bytes) { return format_size(static_cast<std::int64_t>(bytes)); }

void list_pieces(command_env& env, std::uint64_t limit) {
  for (mbox_folder* f : folder_and_below(*env.folder, env.options.recursive)) {
    const split_plan plan = plan_split(env.ctx.fs, *f, limit);
    if (!plan.over_limit || plan.pieces.size() < 2) continue;
    std::printf("[%s] %s: %s, would be cut into %zu folders\n", folder_path(*f).c_str(), f->filename.c_str(),
                size_text(f->scanned_size).c_str(), plan.pieces.size());
    for (const split_piece& piece : plan.pieces)
      std::printf("  %s\tmessages %zu-%zu\tat most %s%s\n", piece.name.c_str(), piece.first_message + 1,
                  piece.first_message + piece.messages, size_text(piece.bytes).c_str(),
                  piece.oversized ? "\tone message larger than the limit" : "");
  }
}

}  // namespace

void declare_split(CLI::App& app) {
  declare_flag(app, "--dry-run");
  declare_value(app, "--max-size");
}

int run_split(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool dry_run = options.flag("--dry-run");
  std::string text;
  std::uint64_t limit = env.ctx.split_max_size;
  if (options.value("--max-size", text)) {
    const auto size = parse_size(text);
    // Below a few kilobytes every message would be a folder of its own.
    if (!size || *size < 4096)
      throw usage_error("--max-size takes a byte count of at least 4K, with an optional K, M or G suffix (3.5G)");
    limit = static_cast<std::uint64_t>(*size);
  }
  options.finish();
  if (env.checking_options) return EXIT_OK;
  env.ctx.split_max_size = limit;
  if (dry_run)
    return run_on_store(env, {.title = "Split folders (dry run)", .work = [&] {
                                scan_folders(env.ctx, *env.folder, env.options.recursive);
                                if (!env.ctx.cancelled()) list_pieces(env, limit);
                              }});
  return run_on_store(env, {.title = "Split folders", .work = [&] { drive(env, operation_id::split); }});
}

}  // namespace quorvane::cli
