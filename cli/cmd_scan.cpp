// quorvane-cli scan: reads the folder (and, unless --no-recursive, every
// folder below it) and logs what it holds, as every operation's first step
// does. Changes nothing.

#include "cli/command.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

namespace {

int run_scan(command_env& env) {
  option_reader(env.args).finish();
  if (!env.log.progress_start("Scanning folders")) return EXIT_ERRORS;
  scan_folders(env.ctx, *env.folder, env.options.recursive);
  env.log.progress_end(true);
  return finish_run(env);
}

command_registrar reg({"scan", "scan", "read the folders and log their messages, deleted messages and attachments",
                       true, false, run_scan});

}  // namespace

}  // namespace quorvane::cli
