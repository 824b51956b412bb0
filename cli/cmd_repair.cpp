// quorvane-cli repair [--dry-run]: fixes in the folder (and, unless
// --no-recursive, every folder below it) what has one sound fix: runs of
// NUL bytes, a separator glued onto the line before, empty lines and a
// byte-order mark before the first message, a missing first "From " line,
// a missing line end at the end, Thunderbird's leftovers of an interrupted
// compaction beside complete folders. A file that holds no mail is left
// as it is. The original of every rewritten folder is kept as --backup-mode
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
  return run_on_store(
      env, {.title = "Repair folders", .work = [&] {
              const std::size_t first = env.ctx.rewritten_originals.size();
              drive(env, operation_id::repair);
              // --quiet still says where each original went.
              for (std::size_t i = first; i < env.ctx.rewritten_originals.size(); ++i) {
                const rewritten_original& r = env.ctx.rewritten_originals[i];
                env.log.quiet_line(r.kept ? strf("Original of [%s] kept as %s", r.folder.c_str(), r.copy.c_str())
                                          : strf("Original of [%s] deleted (no backup)", r.folder.c_str()));
              }
            }});
}

}  // namespace quorvane::cli
