// quorvane-cli compact [--dry-run]: drops the messages marked deleted from
// the folder (and, unless --no-recursive, every folder below it). The
// original of every rewritten folder is kept as --backup-mode says.
// --dry-run lists, per folder, the messages that would go and changes nothing.

#include <cstdio>

#include "cli/commands.h"
#include "cli/store_run.h"
#include "mailbox/ops/index_carry.h"
#include "mailbox/ops/scan.h"

namespace quorvane::cli {

namespace {

void list_dropped(command_env& env) {
  for (mbox_folder* f : folder_and_below(*env.folder, env.options.recursive)) {
    // A compaction first carries what only the folder's index holds; the
    // messages it marks deleted are dropped too.
    carry_plan plan;
    try {
      plan = plan_index_carry(env.ctx, *f);
    } catch (const io_error& e) {
      env.ctx.fail(e.what());
    }
    if (plan.needed()) std::printf("%s\n", would_carry_line(plan, *f).c_str());
    std::vector<const mbox_message*> dropped;
    for (std::size_t i = 0; i < f->messages.size(); ++i) {
      const mbox_message* m = f->messages[i].get();
      const bool carried_deleted = plan.needed() && plan.messages[i].status.size() == 4 &&
                                   std::string("89abcdef").find(plan.messages[i].status[3]) != std::string::npos;
      if (carried_deleted || (!m->status.empty() && is_deleted(*m))) dropped.push_back(m);
    }
    if (dropped.empty()) continue;
    std::printf("[%s] %s: %zu message%s would be dropped\n", folder_path(*f).c_str(), f->filename.c_str(),
                dropped.size(), dropped.size() == 1 ? "" : "s");
    for (const mbox_message* m : dropped)
      std::printf("  lines %lld-%lld\t%s\t%s\t%s\n", static_cast<long long>(m->start_line),
                  static_cast<long long>(m->endline), m->date.c_str(), m->from.c_str(), m->subject.c_str());
  }
}

}  // namespace

void declare_compact(CLI::App& app) { declare_flag(app, "--dry-run"); }

int run_compact(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool dry_run = options.flag("--dry-run");
  options.finish();
  if (env.checking_options) return EXIT_OK;
  if (dry_run)
    return run_on_store(env, {.title = "Compact folders (dry run)", .work = [&] {
                                scan_folders(env.ctx, *env.folder, env.options.recursive);
                                if (!env.ctx.cancelled()) list_dropped(env);
                              }});
  return run_on_store(env, {.title = "Compact folders", .work = [&] { drive(env, operation_id::compact); }});
}

}  // namespace quorvane::cli
