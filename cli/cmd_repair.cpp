// quorvane-cli repair [--dry-run]: fixes in the folder (and, unless
// --no-recursive, every folder below it) what has one sound fix: runs of
// NUL bytes, a missing first "From " line, a missing line end at the end,
// Thunderbird's leftovers of an interrupted compaction beside complete
// folders. The original of every rewritten folder is kept as --backup-mode
// says; the rest of what check finds is left and named. --dry-run says what
// it would do and changes nothing.

#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/ops/repair.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

void declare_repair(CLI::App& app) { declare_flag(app, "--dry-run"); }

int run_repair(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool dry_run = options.flag("--dry-run");
  options.finish();
  if (env.checking_options) return EXIT_OK;
  if (dry_run)
    return run_on_store(env, {.title = "Repair folders (dry run)", .work = [&] {
                                scan_folders(env.ctx, *env.folder, env.options.recursive);
                                if (!env.ctx.cancelled())
                                  repair_folders(env.ctx, *env.folder, env.options.recursive, true);
                              }});
  return run_on_store(env, {.title = "Repair folders", .work = [&] { drive(env, operation_id::repair); }});
}

}  // namespace quorvane::cli
