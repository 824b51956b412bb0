#pragma once
// The course of a store command's run, written once: the chooser that
// answers the run's questions is in the context for the run only, the
// progress starts and ends around the work, and the exit code follows.

#include <functional>

#include "cli/command.h"
#include "mailbox/ops/operations.h"

namespace quorvane {
class chooser;
}

namespace quorvane::cli {

struct store_run {
  const char* title;                     // the progress title, which the run's closing line repeats
  chooser* answers = nullptr;            // answers the run's questions; null: it asks none
  std::function<void()> work = nullptr;  // while the progress runs
  // Once the progress has ended; unset: the exit code of the run's counts.
  std::function<int()> finish = nullptr;
  bool blank_line = false;  // an empty log line after the progress, before finish
};

// Runs `run` on the store of `env`. env.ctx.choices is `run.answers` during
// the run and null on every way out of it, a throw included: the chooser
// lives on the command's stack. EXIT_ERRORS when the progress cannot start.
int run_on_store(command_env& env, const store_run& run);

// The operation's driver on the folder --folder names, as the operation
// table has it. An operation that asks the user something needs a chooser.
void drive(command_env& env, operation_id id);

}  // namespace quorvane::cli
