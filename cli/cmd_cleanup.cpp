// quorvane-cli cleanup-msf / cleanup-mozmsgs: delete the index files or the
// search-data directories of the chosen folders; Thunderbird rebuilds both.

#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/ops/cleanup.h"

namespace quorvane::cli {

void declare_cleanup_msf(CLI::App& app) { declare_flag(app, "--dry-run"); }

// --dry-run: what would be carried from each index into its folder file,
// and which indexes would be deleted; nothing is written.
int run_cleanup_msf(command_env& env) {
  const bool dry_run = env.arguments.flag("--dry-run");
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  if (dry_run)
    return run_on_store(env, {.title = "Deleting .msf folders (dry run)",
                              .work = [&] { delete_msf_files(env.ctx, *env.folder, env.options.recursive, true); },
                              .blank_line = true});
  return run_on_store(
      env,
      {.title = "Deleting .msf folders", .work = [&] { drive(env, operation_id::cleanup_msf); }, .blank_line = true});
}

int run_cleanup_mozmsgs(command_env& env) {
  env.arguments.finish();
  if (env.checking_options) return EXIT_OK;
  return run_on_store(env, {.title = "Deleting .mozmsgs folders",
                            .work = [&] { drive(env, operation_id::cleanup_mozmsgs); },
                            .blank_line = true});
}

}  // namespace quorvane::cli
