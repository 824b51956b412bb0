// quorvane-cli undelete [--list] [--pick 1,4,7]: copies messages marked
// deleted, with the flag cleared, into a new folder "<name>_recovered_<time>"
// beside the folder they are in. Without --pick every deleted message is
// taken; --pick names them by their position in the list --list prints.
// The folder files themselves are only read.

#include "cli/cli_chooser.h"
#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

void declare_undelete(CLI::App& app) {
  declare_flag(app, "--list");
  declare_value(app, "--pick");
}

int run_undelete(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool list_only = options.flag("--list");
  std::string pick_text;
  const bool has_pick = options.value("--pick", pick_text);
  options.finish();
  if (list_only && has_pick) throw usage_error("--list and --pick do not go together");
  // The numbers' form is checked now; whether each was offered, after the scan.
  const std::vector<int> picks = has_pick ? cli_chooser::parse_picks(pick_text) : std::vector<int>{};
  if (env.checking_options) return EXIT_OK;

  cli_chooser chooser(env.log);
  chooser.set_list_only(list_only);
  chooser.set_json(env.options.json);
  if (has_pick) chooser.set_picks(picks);

  if (list_only)
    return run_on_store(env, {.title = "Recover deleted messages (list)", .answers = &chooser, .work = [&] {
                                scan_folders(env.ctx, *env.folder, env.options.recursive);
                                if (env.ctx.cancelled()) return;
                                const choice_result offered =
                                    chooser.select_messages_to_recover(*env.folder, env.options.recursive);
                                // Nothing offered asks nothing, yet a script still gets its document.
                                if (env.options.json && offered.outcome == choice_outcome::nothing_to_choose)
                                  cli_chooser::print_rows_json(SELECT_RECOVER, {});
                              }});
  return run_on_store(env, {.title = "Recover deleted messages", .answers = &chooser, .work = [&] {
                              drive(env, operation_id::undelete);
                            }});
}

}  // namespace quorvane::cli
