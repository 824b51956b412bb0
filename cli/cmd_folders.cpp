// quorvane-cli folders: the folder tree below --folder, one folder a line,
// indented by depth, with its path for --folder and whether its mbox file
// exists. With --paths only the --folder paths, one a line, for scripts
// and shell completion.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/json_writer.h"

namespace quorvane::cli {

namespace {

// Counts the parent steps from folder up to top: top itself is 0, and top/A/B gives 2 for B. If
// top is not an ancestor, the walk goes on to the root.
int depth_below(const mbox_folder* folder, const mbox_folder* top) {
  int depth = 0;
  for (const mbox_folder* f = folder; f != nullptr && f != top; f = f->parent) ++depth;
  return depth;
}

}  // namespace

void declare_folders(CLI::App& app) { declare_flag(app, "--paths"); }

int run_folders(command_env& env) {
  const command_arguments& options = env.arguments;
  const bool paths_only = options.flag("--paths");
  options.finish();
  if (env.checking_options) return EXIT_OK;
  const std::vector<mbox_folder*> shown = folder_and_below(*env.folder, env.options.recursive);
  if (env.options.json) {
    std::vector<std::string> folders;
    // The root has no parent, so it gets an empty path and is reported as existing whatever its
    // exists flag says.
    for (const mbox_folder* f : shown)
      folders.push_back(json_object()
                            .text("path", f->parent == nullptr ? "" : relative_folder_path(*f))
                            .text("name", f->name)
                            .text("file", f->filename)
                            .number("depth", depth_below(f, env.folder))
                            .boolean("exists", f->parent == nullptr || f->exists)
                            .str());
    print_json(json_object().text("store", env.local_folders_dir).add("folders", json_array(folders)).str());
    return EXIT_OK;
  }
  // The root is left out because it has no path to give to --folder.
  if (paths_only) {
    for (const mbox_folder* f : shown)
      if (f->parent != nullptr) std::printf("%s\n", relative_folder_path(*f).c_str());
    std::fflush(stdout);
    return EXIT_OK;
  }
  // Each label is indented two spaces a level, and width is the longest label. For example,
  // "Inbox" at depth 2 is 9 characters, and every second column starts after that width plus two
  // spaces.
  std::vector<std::string> labels;
  size_t width = 0;
  for (const mbox_folder* f : shown) {
    labels.push_back(std::string(2 * depth_below(f, env.folder), ' ') + f->name);
    width = std::max(width, labels.back().size());
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    const mbox_folder* f = shown[i];
    // The root line shows its file name instead of a path and never gets the missing-file note.
    if (f->parent == nullptr) {
      std::printf("%-*s  %s\n", static_cast<int>(width), labels[i].c_str(), f->filename.c_str());
      continue;
    }
    std::printf("%-*s  %s%s\n", static_cast<int>(width), labels[i].c_str(), relative_folder_path(*f).c_str(),
                f->exists ? "" : "  (no mbox file)");
  }
  std::fflush(stdout);
  return EXIT_OK;
}

}  // namespace quorvane::cli
