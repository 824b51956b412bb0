// quorvane-cli cleanup-msf / cleanup-mozmsgs: delete the index files or the
// search-data directories of the chosen folders; Thunderbird rebuilds both.

#include "cli/commands.h"
#include "mailbox/ops/cleanup.h"

namespace quorvane::cli {

namespace {

int run_cleanup(command_env& env, const char* title, void (*driver)(run_context&, tmboxfolder&, bool)) {
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  if (!env.log.progress_start(title)) return EXIT_ERRORS;
  driver(env.ctx, *env.folder, env.options.recursive);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  return finish_run(env);
}

}  // namespace

void declare_cleanup_msf(CLI::App& app) { declare_flag(app, "--dry-run"); }

// --dry-run: what would be carried from each index into its folder file,
// and which indexes would be deleted; nothing is written.
int run_cleanup_msf(command_env& env) {
  const bool dry_run = env.arguments.flag("--dry-run");
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  if (!env.log.progress_start(dry_run ? "Deleting .msf folders (dry run)" : "Deleting .msf folders"))
    return EXIT_ERRORS;
  delete_msf_files(env.ctx, *env.folder, env.options.recursive, dry_run);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  return finish_run(env);
}

int run_cleanup_mozmsgs(command_env& env) { return run_cleanup(env, "Deleting .mozmsgs folders", delete_mozmsgs_dirs); }

}  // namespace quorvane::cli
