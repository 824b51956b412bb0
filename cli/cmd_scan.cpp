// quorvane-cli scan: reads the folder (and, unless --no-recursive, every
// folder below it) and logs what it holds, as every operation's first step
// does. Changes nothing.

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/store_run.h"
#include "discovery/folder_tree.h"

namespace quorvane::cli {

namespace {

// One folder's JSON entry. "messages" subtracts the deleted ones from every message held, so 10
// messages with 3 marked deleted give 7 and 3, while the attachment total adds up the attachments
// of all 10, deleted ones included.
std::string folder_json(const mbox_folder& f) {
  std::int64_t attachments = 0;
  for (const auto& m : f.messages) attachments += static_cast<std::int64_t>(m->attachments.size());
  return json_object()
      .text("path", relative_folder_path(f))
      .text("name", f.name)
      .text("file", f.filename)
      .boolean("scanned", f.scanned)
      .number("messages", static_cast<std::int64_t>(f.messages.size() - f.deleted.size()))
      .number("deleted", static_cast<std::int64_t>(f.deleted.size()))
      .number("attachments", attachments)
      .number("size", static_cast<std::int64_t>(f.scanned_size))
      .str();
}

void print_scan_json(const command_env& env) {
  std::vector<std::string> folders;
  // Folders whose file does not exist are left out of the document.
  for (const mbox_folder* f : folder_and_below(*env.folder, env.options.recursive))
    if (f->exists) folders.push_back(folder_json(*f));
  print_json(json_object()
                 .text("store", env.local_folders_dir)
                 .add("folders", json_array(folders))
                 .number("errors", env.ctx.error_count)
                 .str());
}

}  // namespace

int run_scan(command_env& env) {
  env.arguments.finish();
  // While options are only being checked, the command stops here, before the store is read.
  if (env.checking_options) return EXIT_OK;
  return run_on_store(env, {.title = "Scanning folders",
                            .work = [&] { drive(env, operation_id::scan); },
                            .finish =
                                [&] {
                                  // A cancelled run prints no document; its exit code still comes
                                  // from the error count.
                                  if (env.options.json && !env.ctx.cancelled()) print_scan_json(env);
                                  return finish_run(env);
                                }});
}

}  // namespace quorvane::cli
