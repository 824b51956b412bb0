/*
 * Runs a store command between the start and end of its progress, with its chooser in the run
 * context, then returns the exit code. drive calls one operation's driver on the chosen folder.
 */
#include "cli/store_run.h"

#include <stdexcept>
#include <string>

namespace quorvane::cli {

namespace {

class chooser_for_the_run {
 public:
  // Scope guard: sets ctx.choices for its lifetime and resets it to null when destroyed, also when
  // work throws.
  chooser_for_the_run(run_context& ctx, chooser* answers) : ctx_(ctx) { ctx_.choices = answers; }
  ~chooser_for_the_run() { ctx_.choices = nullptr; }
  chooser_for_the_run(const chooser_for_the_run&) = delete;
  chooser_for_the_run& operator=(const chooser_for_the_run&) = delete;

 private:
  run_context& ctx_;
};

}  // namespace

int run_on_store(command_env& env, const store_run& run) {
  {
    const chooser_for_the_run answers(env.ctx, run.answers);
    if (!env.log.progress_start(run.title)) return EXIT_ERRORS;
    // A throw from work skips progress_end; only the guard's reset runs.
    if (run.work) run.work();
    env.log.progress_end(true);
  }
  // Comes after the guard's scope, so the chooser is already gone when finish runs.
  if (run.blank_line) env.ctx.write_log("", LOG_LEVEL1);
  return run.finish ? run.finish() : finish_run(env);
}

void drive(command_env& env, operation_id id) {
  const operation_info& op = operation(id);
  // The engine would ask nobody; say which command forgot its chooser.
  if (op.question != operation_question::none && env.ctx.choices == nullptr)
    throw std::logic_error(std::string(op.command) + " asks the user but runs without a chooser");
  op.driver(env.ctx, *env.folder, env.options.recursive);
}

}  // namespace quorvane::cli
