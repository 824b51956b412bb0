// quorvane-cli backup [--to DIR] [--uncompressed-if-too-large] [--verify]:
// saves the chosen folders' mbox files into a time-stamped ZIP archive and,
// with --verify, reads the archive back against the folders. Only reads the
// store, so it merely warns while Thunderbird runs.

#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/ops/selection.h"

namespace quorvane::cli {

namespace {

// The command line has nobody to ask: the answer to "Folders too large"
// comes from an option, and there is nothing to tick.
class option_chooser : public chooser {
 public:
  option_chooser(reporter& log, bool uncompressed) : chooser(log), uncompressed_(uncompressed) {}
  bool confirm_uncompressed_backup() override {
    if (!uncompressed_)
      log_.write_log(
          "The selected folders are too large to compress; --uncompressed-if-too-large backs them up "
          "uncompressed",
          LOG_LEVEL1);
    return uncompressed_;
  }

 protected:
  bool choose(select_mode, const std::string&, std::vector<selection_row>&) override { return false; }

 private:
  bool uncompressed_;
};

}  // namespace

void declare_backup(CLI::App& app) {
  declare_value(app, "--to");
  declare_flag(app, "--uncompressed-if-too-large");
  declare_flag(app, "--verify");
}

int run_backup(command_env& env) {
  const command_arguments& options = env.arguments;
  std::string destination;  // empty: beside the folder's file
  options.value("--to", destination);
  const bool uncompressed = options.flag("--uncompressed-if-too-large");
  const bool verify = options.flag("--verify");
  options.finish();
  if (env.checking_options) return EXIT_OK;

  option_chooser answers(env.log, uncompressed);
  env.ctx.backup_destination = destination;
  env.ctx.verify_backup = verify;
  return run_on_store(env, {.title = "Backing up messages",
                            .answers = &answers,
                            .work = [&] { drive(env, operation_id::backup); },
                            .blank_line = true});
}

}  // namespace quorvane::cli
