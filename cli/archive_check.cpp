#include "cli/archive_check.h"

#include "mailbox/ops/verify_backup.h"

namespace quorvane::cli {

int run_archive_check(command_env& env, const std::string& archive) {
  if (!env.log.progress_start("Verifying backup")) return EXIT_ERRORS;
  env.ctx.error_count = 0;
  verify_backup(env.ctx, *env.folder, env.options.recursive, archive);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  return finish_run(env);
}

}  // namespace quorvane::cli
