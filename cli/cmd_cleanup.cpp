// quorvane-cli cleanup-msf / cleanup-mozmsgs: delete the index files or the
// search-data directories of the chosen folders; Thunderbird rebuilds both.

#include "cli/command.h"
#include "mailbox/ops/cleanup.h"

namespace quorvane::cli {

namespace {

int run_cleanup(command_env& env, const char* title, void (*driver)(run_context&, tmboxfolder&, bool)) {
  option_reader(env.args).finish();
  if (!env.log.progress_start(title)) return EXIT_ERRORS;
  driver(env.ctx, *env.folder, env.options.recursive);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  return finish_run(env);
}

int run_cleanup_msf(command_env& env) { return run_cleanup(env, "Deleting .msf folders", delete_msf_files); }

int run_cleanup_mozmsgs(command_env& env) {
  return run_cleanup(env, "Deleting .mozmsgs folders", delete_mozmsgs_dirs);
}

command_registrar reg_msf({"cleanup-msf", "cleanup-msf", "delete the .msf index files (Thunderbird rebuilds them)",
                           true, true, run_cleanup_msf});
command_registrar reg_mozmsgs({"cleanup-mozmsgs", "cleanup-mozmsgs", "delete the .mozmsgs search-data directories",
                               true, true, run_cleanup_mozmsgs});

}  // namespace

}  // namespace quorvane::cli
