// quorvane-cli backup [--to DIR] [--uncompressed-if-too-large] [--verify]:
// saves the chosen folders' mbox files into a time-stamped ZIP archive and,
// with --verify, reads the archive back against the folders. Only reads the
// store, so it merely warns while Thunderbird runs.

#include "cli/commands.h"
#include "mailbox/ops/backup.h"
#include "mailbox/ops/selection.h"
#include "mailbox/ops/verify_backup.h"

namespace quorvane::cli {

namespace {

// The command line has nobody to ask: the answer to "Forders too large"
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
  env.ctx.choices = &answers;
  if (!env.log.progress_start("Backing up messages")) return EXIT_ERRORS;
  backup_to_zip(env.ctx, *env.folder, env.options.recursive, destination);
  // Within the same run, so that its errors count in the run's last line.
  if (verify) verify_new_backup(env.ctx, *env.folder, env.options.recursive);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  env.ctx.choices = nullptr;
  return finish_run(env);
}

}  // namespace quorvane::cli
