// quorvane-cli scan: reads the folder (and, unless --no-recursive, every
// folder below it) and logs what it holds, as every operation's first step
// does. Changes nothing.

#include "cli/commands.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

int run_scan(command_env& env) {
  env.arguments.finish();
  if (!env.log.progress_start("Scanning folders")) return EXIT_ERRORS;
  scan_folders(env.ctx, *env.folder, env.options.recursive, true);
  env.log.progress_end(true);
  return finish_run(env);
}

}  // namespace quorvane::cli
