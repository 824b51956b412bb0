// quorvane-cli repair [--dry-run]: fixes in the folder (and, unless
// --no-recursive, every folder below it) what has one sound fix: runs of
// NUL bytes, a missing first "From " line, a missing line end at the end,
// Thunderbird's leftovers of an interrupted compaction beside complete
// folders. The original of every rewritten folder is kept as --backup-mode
// says; the rest of what check finds is left and named. --dry-run says what
// it would do and changes nothing.

#include "cli/commands.h"
#include "mailbox/ops/repair.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

void declare_repair(CLI::App& app) { declare_flag(app, "--dry-run"); }

int run_repair(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool dry_run = options.flag("--dry-run");
  options.finish();
  if (env.checking_options) return EXIT_OK;
  if (dry_run) {
    if (!env.log.progress_start("Repair folders (dry run)")) return EXIT_ERRORS;
    scan_folders(env.ctx, *env.folder, env.options.recursive);
    if (!env.ctx.cancelled()) repair_folders(env.ctx, *env.folder, env.options.recursive, true);
    env.log.progress_end(true);
    return finish_run(env);
  }
  if (!env.log.progress_start("Repair folders")) return EXIT_ERRORS;
  repair_folders(env.ctx, *env.folder, env.options.recursive);
  env.log.progress_end(true);
  return finish_run(env);
}

}  // namespace quorvane::cli
