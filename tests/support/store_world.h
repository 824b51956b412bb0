#pragma once
// A Local Folders store in a temporary directory with everything an
// operation needs around it: a recording reporter, a file layer that can be
// made to fail, a run context whose moved-aside copies go to <env>/tmp, and
// a scripted chooser (by default it takes what the dialog proposes).

#include <stdexcept>
#include <string>
#include <vector>

#include "discovery/folder_tree.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/run_context.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane::testing {

struct store_world {
  scoped_test_env env;
  recording_reporter log;
  failing_file_system fs;
  run_context ctx{log, fs};
  folder_tree tree;
  scripted_chooser::script answer;
  scripted_chooser chooser{
      log, [this](select_mode m, std::vector<selection_row>& rows) { return answer ? answer(m, rows) : true; }};

  store_world() {
    ctx.temp_directory = env.path("tmp") + "/";
    ctx.journal_directory = platform::data_dir();
    ctx.choices = &chooser;
    // The operations' tests compare with CR LF output; the line ends a
    // rewrite keeps are tested on their own.
    ctx.line_ends = line_end_mode::crlf;
  }

  std::string store() const { return env.path("lf"); }
  std::string inbox() const { return store() + "/Inbox"; }

  // Builds the folder tree of the store and returns the folder at `name`.
  mbox_folder& load(const std::string& name = "Inbox") {
    tree = build_folder_tree(store(), log, fs);
    mbox_folder* f = find_folder(tree, name);
    if (f == nullptr) throw std::runtime_error("no folder " + name);
    return *f;
  }

  // The moved-aside copies left in the temporary directory.
  std::vector<std::string> backups() const { return list_names(env.path("tmp")); }
};

}  // namespace quorvane::testing
