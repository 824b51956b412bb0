/*
 * Turns a finished run's error count into its exit code.
 */
#include "cli/command.h"

namespace quorvane::cli {

int finish_run(command_env& env) { return env.ctx.error_count() > 0 ? EXIT_ERRORS : EXIT_OK; }

}  // namespace quorvane::cli
