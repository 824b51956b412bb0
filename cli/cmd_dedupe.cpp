// quorvane-cli dedupe [--by id|content|both] [--keep RULE]... [--scope ...]
// [--include-different] [--list]: marks all but one copy of every message
// that occurs more than once as deleted. Copies are found by Message-ID
// (the default), by content or by either; the keep rules, then the most
// lines, choose the kept copy. --list shows the groups, why their copies
// are one and what removing them frees, and changes nothing.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_chooser.h"
#include "cli/commands.h"
#include "cli/json_writer.h"
#include "cli/store_run.h"
#include "discovery/accounts.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"

namespace quorvane::cli {

namespace {

// Tabs inside header values would break the columns.
std::string cell(std::string text) {
  // Line breaks are turned into spaces as well, so each copy stays on one output line. The swap is
  // one character for one, so the length is unchanged, and the text is taken by value, so the
  // caller's string is left as it is.
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

// A copy that differs in content is removed only with --include-different. Read-only copies and
// the kept copy always stay. print_groups counts the word "remove".
const char* action(const duplicate_copy& c, const dedupe_options& options) {
  switch (c.role) {
    case copy_role::kept:
      return "keep";
    case copy_role::same_content:
      return "remove";
    case copy_role::different_content:
      return options.include_different ? "remove" : "stays";
    case copy_role::read_only:
      return "stays";
  }
  // Reached only if the role holds a value outside the four cases above.
  return "";
}

// The total freed is the sum of each group's own frees, not worked out here from the copies. The
// removal count is the number of copies whose word is "remove". For example, two groups, each with
// a kept copy, one same-content copy and one different-content copy, give 2 without
// --include-different and 4 with it.
void print_groups(const std::vector<duplicate_group>& groups, const dedupe_options& options) {
  int removals = 0;
  std::uint64_t frees = 0;
  for (const auto& g : groups) {
    frees += g.frees;
    // The group is headed by its first copy's Message-ID. When copies match by content alone, the
    // other copies may carry other IDs.
    const std::string& id = g.copies.front().message->message_id;
    std::printf("\nMessage-ID: %s\n", id.empty() ? "(none)" : cell(id).c_str());
    std::printf("  %s; removing frees %s\n", group_reason(g).c_str(),
                format_size(static_cast<std::int64_t>(g.frees)).c_str());
    for (const auto& c : g.copies) {
      const mbox_message& m = *c.message;
      const char* what = action(c, options);
      // action returns a const char*, so it is wrapped in a string to compare the text rather than
      // the pointer.
      if (std::string(what) == "remove") ++removals;
      // The word is padded to six columns, the length of "remove", so the tab-separated columns
      // after it line up.
      std::printf("  %-6s\t%s\t%s\t%s\t%s\t%lld lines\t%s\n", what, cell(folder_path(*m.folder)).c_str(),
                  cell(m.date).c_str(), cell(m.from).c_str(), cell(m.subject).c_str(),
                  static_cast<long long>(m.linecount), copy_note(g, c).c_str());
    }
  }
  std::printf("\n%d groups of duplicates, %d copies would be removed, freeing %s\n", static_cast<int>(groups.size()),
              removals, format_size(static_cast<std::int64_t>(frees)).c_str());
}

// The JSON "keep" flag below is true exactly when action gives anything but "remove". It follows
// the same two conditions.
void print_groups_json(const std::vector<duplicate_group>& groups, const dedupe_options& options) {
  std::vector<std::string> out;
  for (const auto& g : groups) {
    std::vector<std::string> copies;
    std::vector<std::string> differing;
    // Lists the names of the headers in which the group's copies differed.
    for (const left_out_header h : g.differing) differing.push_back(json_string(left_out_header_name(h)));
    for (const auto& c : g.copies) {
      const mbox_message& m = *c.message;
      copies.push_back(json_object()
                           .boolean("keep", c.role != copy_role::same_content &&
                                                !(c.role == copy_role::different_content && options.include_different))
                           .text("action", action(c, options))
                           .text("note", copy_note(g, c))
                           .text("folder", folder_path(*m.folder))
                           .text("date", m.date)
                           .text("from", m.from)
                           .text("subject", m.subject)
                           .number("lines", m.linecount)
                           .number("bytes", static_cast<std::int64_t>(c.bytes))
                           .str());
    }
    // The raw Message-ID goes out here, so a missing one stays an empty string instead of
    // "(none)".
    out.push_back(json_object()
                      .text("message_id", g.copies.front().message->message_id)
                      .boolean("same_message_id", g.same_id)
                      .boolean("same_content", g.same_content)
                      .add("headers_differed", json_array(differing))
                      .text("kept_by", g.kept_by)
                      .number("frees", static_cast<std::int64_t>(g.frees))
                      .add("copies", json_array(copies))
                      .str());
  }
  // One document with a "groups" array is always printed. When nothing was found, the array is
  // empty instead of holding the text output's message.
  print_json(json_object().add("groups", json_array(out)).str());
}

// The display name always comes first, even when empty. The hostname and server key are added only
// when set, and a Local Folders account also answers to "Local Folders". The result serves as the
// names of the store being deduped and of each reference store.
std::vector<std::string> names_of(const mail_account& a) {
  std::vector<std::string> names{a.display_name};
  if (!a.hostname.empty()) names.push_back(a.hostname);
  if (!a.server_key.empty()) names.push_back(a.server_key);
  if (a.local_folders) names.push_back("Local Folders");
  return names;
}

// reference_trees owns the trees whose roots options.references points to by raw pointer. Keeping
// both in one object keeps those roots alive as long as the options are used.
struct dedupe_request {
  dedupe_options options;
  std::string scope;  // "" = as --folder and --recursive say
  // The profile's other stores, read for kept copies only.
  std::vector<std::unique_ptr<folder_tree>> reference_trees;
};

// An absent --by leaves the default key of dedupe_options. Each --keep rule is appended in
// command-line order, so earlier rules are listed first. Any value that is not accepted throws a
// usage_error that names it.
dedupe_request read_request(const command_arguments& a) {
  dedupe_request r;
  std::string by;
  if (a.value("--by", by)) {
    if (by == "id")
      r.options.by = duplicate_key::id;
    else if (by == "content")
      r.options.by = duplicate_key::content;
    else if (by == "both")
      r.options.by = duplicate_key::both;
    else
      throw usage_error("--by takes id, content or both, not " + by);
  }
  for (const auto& text : a.values("--keep")) {
    keep_rule rule;
    if (!keep_rule::parse(text, rule))
      throw usage_error("--keep takes first, last, oldest, newest, largest, read, in:FOLDER or account:NAME, not " +
                        text);
    r.options.keep.push_back(rule);
  }
  // value() is true only when --scope was given, so an absent scope stays empty and is not
  // checked.
  if (a.value("--scope", r.scope) && r.scope != "folder" && r.scope != "tree" && r.scope != "account" &&
      r.scope != "profile")
    throw usage_error("--scope takes folder, tree, account or profile, not " + r.scope);
  r.options.include_different = a.flag("--include-different");
  return r;
}

// The profile's other stores that can be read, as folder trees of their own.
void add_profile_stores(command_env& env, dedupe_request& r) {
  // Without a profile directory or a loaded prefs.js there are no reference stores, and no error
  // is raised.
  if (env.profile_dir.empty()) return;
  const tjsfile prefs(env.profile_dir + "prefs.js", env.ctx.fs);
  if (!prefs.loaded()) return;
  for (const auto& a : read_accounts(prefs, env.profile_dir, env.ctx.fs)) {
    // Skips accounts without a directory, the store being deduped itself, and any account whose
    // reading is refused.
    if (a.directory.empty() || a.directory == env.local_folders_dir || !a.read_refusal().empty()) continue;
    auto tree = std::make_unique<folder_tree>(
        build_folder_tree(std::vector<store_root>{{a.display_name, a.directory, true}}, env.log, env.ctx.fs));
    // A store whose tree has no root is skipped, and its tree is freed at the end of the
    // iteration.
    if (tree->root == nullptr) continue;
    // Reference stores are scanned with content digests, as the main store is, so that content
    // keys can be compared across stores.
    scan_folders(env.ctx, *tree->root, true, {.content_digests = true});
    // The root pointer is taken before the tree is moved. Moving the unique_ptr moves only its
    // ownership, so the folder_tree and its root stay where they are.
    r.options.references.push_back({tree->root, names_of(a)});
    r.reference_trees.push_back(std::move(tree));
  }
}

}  // namespace

// --keep is declared as a multi-value option so it may be repeated. The other options are taken
// once.
void declare_dedupe(CLI::App& app) {
  declare_flag(app, "--list");
  declare_flag(app, "--include-different");
  declare_value(app, "--by");
  declare_value(app, "--scope");
  declare_values(app, "--keep");
}

// Every option is read before finish(). With checking_options the command stops after validation,
// before any store is read.
int run_dedupe(command_env& env) {
  const command_arguments& arguments = env.arguments;
  const bool list = arguments.flag("--list");
  dedupe_request request = read_request(arguments);
  arguments.finish();
  if (env.checking_options) return EXIT_OK;

  // An empty scope keeps --folder and --recursive. "folder" and "tree" only set the recursion.
  // "account" and "profile" start at the root of the whole tree and go down through it.
  mbox_folder* folder = env.folder;
  bool recursive = env.options.recursive;
  if (request.scope == "folder") recursive = false;
  if (request.scope == "tree") recursive = true;
  if (request.scope == "account" || request.scope == "profile") {
    folder = env.tree.root;
    recursive = true;
  }
  request.options.own_names = names_of(env.account);
  dedupe_options& options = request.options;

  if (list) {
    bool cancelled = false;
    std::vector<duplicate_group> groups;
    const auto find = [&] {
      // For the profile scope, the other stores are read inside the run's work, before the main
      // store is scanned.
      if (request.scope == "profile") add_profile_stores(env, request);
      scan_folders(env.ctx, *folder, recursive, {.content_digests = true});
      cancelled = env.ctx.cancelled();
      // Groups are searched only when the scan was not cancelled. The print step then returns
      // EXIT_ERRORS for a cancelled run.
      if (!cancelled) groups = find_duplicate_groups(env.ctx, *folder, recursive, options);
    };
    const auto print = [&] {
      if (cancelled) return EXIT_ERRORS;
      std::fflush(stdout);
      if (env.options.json)
        print_groups_json(groups, options);
      else if (groups.empty())
        std::printf("No duplicate messages found!\n");
      else
        print_groups(groups, options);
      // Any read error counted during the run makes the exit status an error, even after the
      // groups were printed.
      return env.ctx.error_count() > 0 ? EXIT_ERRORS : EXIT_OK;
    };
    return run_on_store(env, {.title = "Finding duplicates", .work = find, .finish = print});
  }

  // Without picks the command line takes the proposal: the kept copy of
  // every group stays, its true copies go.
  cli_chooser chooser(env.log);
  // The chooser answers the run's questions, and the profile's reference stores are loaded within
  // the same work as the removal.
  return run_on_store(env, {.title = "Removing duplicates", .answers = &chooser, .work = [&] {
                              if (request.scope == "profile") add_profile_stores(env, request);
                              remove_duplicates(env.ctx, *folder, recursive, options);
                            }});
}

}  // namespace quorvane::cli
