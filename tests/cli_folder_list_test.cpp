// Runs of quorvane-cli one after another on one store: the originals that
// earlier runs kept beside their folders, and hidden files left in the
// store, are never taken for folders, so no later run rewrites them or
// prefers their messages over the live ones.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "discovery/folder_tree.h"
#include "mailbox/ops/scan.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

namespace quorvane {
namespace {

using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::write_file;

// Per folder (its path in the store): the Message-IDs of its live
// messages, in file order ("" for a message without one).
using live_messages = std::map<std::string, std::vector<std::string>>;

live_messages live_in(const std::string& store) {
  testing::recording_reporter log(0);
  run_context ctx(log);
  folder_tree tree = build_folder_tree(store, log);
  scan_folders(ctx, *tree.root, true);
  live_messages out;
  for (const mbox_folder* f : tree.root->descendants) {
    auto& ids = out[relative_folder_path(*f)];
    for (const auto& m : f->messages)
      if (!is_deleted(*m)) ids.push_back(m->message_id);
  }
  return out;
}

// Every regular file below `dir`, by its path there, with its bytes.
std::map<std::string, std::string> files_below(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[std::filesystem::relative(e.path(), dir).string()] = read_file(e.path().string());
  return out;
}

struct folder_list_fixture : ::testing::Test {
  testing::scoped_test_env env;

  void SetUp() override { std::filesystem::create_directories(env.path("tmp")); }

  testing::cli_result cli(const std::string& store, const std::string& mode, std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", store, "--backup-mode", mode});
    return run_cli(args);
  }
};

// Strip, dedupe, compact and discard in "same" mode end with the very
// folder files the same runs give in "none" mode, where no original is
// kept: the kept originals beside the folders changed nothing. Every
// Message-ID live before is still live, and nothing is left beside.
TEST_F(folder_list_fixture, StripDedupeCompactDiscardInSameModeKeepsEveryLiveMessage) {
  store_maker::options o;
  o.tree = true;
  o.size = 3ull << 20;
  o.seed = 22;
  o.dup_ratio = 0.15;
  o.attach_ratio = 0.4;
  const store_maker::manifest before = store_maker::make_store(o, env.path("master"));
  std::set<std::string> live_before;
  std::size_t live_without_id = 0;
  for (const auto& f : before.folders)
    for (const auto& m : f.messages)
      if (!m.deleted) {
        if (m.message_id.empty())
          ++live_without_id;
        else
          live_before.insert(m.message_id);
      }
  ASSERT_GT(live_before.size(), 20u);

  std::map<std::string, live_messages> live;
  std::map<std::string, std::map<std::string, std::string>> files;
  for (const std::string mode : {"none", "same"}) {
    SCOPED_TRACE(mode);
    const std::string store = env.path("lf-" + mode);
    std::filesystem::copy(env.path("master"), store, std::filesystem::copy_options::recursive);
    const std::vector<std::vector<std::string>> steps = {
        {"strip-attachments", "--name", "*"}, {"dedupe"}, {"compact"}, {"discard", "--all"}};
    for (const auto& step : steps) {
      const auto r = cli(store, mode, step);
      ASSERT_EQ(r.exit_code, 0) << step[0] << "\n" << r.out << r.err;
      // Each rewriting step did rewrite Inbox, and in "same" mode left its
      // original beside it for the next step to meet.
      if (mode == "same" && step[0] == "compact") {
        std::size_t beside = 0;
        for (const char* tag : {"_beforedelatt_", "_beforedeldup_", "_beforecompact_"})
          for (const auto& name : list_names(store))
            if (name.rfind(std::string("Inbox") + tag, 0) == 0) ++beside;
        EXPECT_EQ(beside, 3u);
      }
    }
    EXPECT_NE(cli(store, mode, {"originals"}).out.find("No kept originals"), std::string::npos);
    live[mode] = live_in(store);
    files[mode] = files_below(store);

    std::set<std::string> live_after;
    std::size_t messages = 0;
    for (const auto& [folder, ids] : live[mode]) {
      messages += ids.size();
      live_after.insert(ids.begin(), ids.end());
    }
    live_after.erase("");
    EXPECT_EQ(live_after, live_before);
    // One live copy of each message, and every message without a Message-ID.
    EXPECT_EQ(messages, live_before.size() + live_without_id);
  }
  EXPECT_EQ(live["same"], live["none"]);
  ASSERT_EQ(files["same"].size(), files["none"].size());
  for (const auto& [path, bytes] : files["none"]) {
    ASSERT_EQ(files["same"].count(path), 1u) << path;
    EXPECT_TRUE(files["same"][path] == bytes) << path << " differs";
  }
}

// A second compaction leaves the originals the first one kept beside the
// folder as they are and does not list them as folders; nor an original
// named as an earlier version kept it, which is not in the journal.
TEST_F(folder_list_fixture, SecondCompactLeavesKeptOriginalsAlone) {
  const std::string store = env.path("lf");
  const auto message = [](const std::string& id, const char* status) {
    return "From - Mon Mar  4 10:00:00 2024\nX-Mozilla-Status: " + std::string(status) + "\nMessage-ID: <" + id +
           "@example.org>\nSubject: " + id + "\n\n" + id + " body\n";
  };
  write_file(store + "/Inbox", message("a", "0001") + message("b", "0009") + message("c", "0001"));
  write_file(store + "/Inbox.sbd/Sub", message("s1", "0008") + message("s2", "0001"));
  const std::string earlier = "Trash_beforedeldup_2020_01_02_03_04_05";
  const std::string earlier_bytes = message("t1", "0009") + message("t2", "0001");
  write_file(store + "/" + earlier, earlier_bytes);

  auto r = cli(store, "same", {"compact"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::map<std::string, std::string> kept;
  for (const std::string& dir : {store, store + "/Inbox.sbd"})
    for (const auto& name : list_names(dir))
      if (name.find("_beforecompact_") != std::string::npos) kept[dir + "/" + name] = read_file(dir + "/" + name);
  ASSERT_EQ(kept.size(), 2u);

  // The kept originals still hold their messages marked deleted: a run
  // that took them for folders would compact them now.
  r = cli(store, "same", {"--debuglevel", "2", "compact"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  for (const auto& [path, bytes] : kept) EXPECT_TRUE(read_file(path) == bytes) << path << " was changed";
  EXPECT_TRUE(read_file(store + "/" + earlier) == earlier_bytes);
  EXPECT_NE(r.out.find("Skipping " + store + "/" + earlier + ": named like a kept original, not a folder"),
            std::string::npos)
      << r.out;
  for (const auto& [path, bytes] : kept) EXPECT_EQ(r.out.find(path + ": named like"), std::string::npos);

  r = cli(store, "same", {"folders", "--paths"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the paths: the tree's scan log is for --verbose.
  EXPECT_EQ(r.out, "Inbox\nInbox/Sub\n");
}

// A restore killed while it copied leaves a hidden ".Inbox_restoring_..."
// beside the folder: dedupe and compact do not read it, so the folder's
// own messages stay live and the hidden file stays as it was.
TEST_F(folder_list_fixture, HiddenLeftoverIsNoFolderToDedupeOrCompact) {
  const std::string store = env.path("lf");
  const auto message = [](const std::string& id, const std::string& extra) {
    return "From - Mon Mar  4 10:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <" + id +
           "@example.org>\nSubject: " + id + "\n\n" + id + " body\n" + extra;
  };
  const std::string inbox = message("a", "") + message("b", "") + message("c", "");
  // The leftover's copies are longer: dedupe would keep them and mark the
  // folder's own copies deleted.
  const std::string leftover = message("a", "more\n") + message("b", "more\n") + message("c", "more\n");
  write_file(store + "/Inbox", inbox);
  write_file(store + "/.Inbox_restoring_2024_03_05_14_07_09", leftover);
  for (const char* step : {"dedupe", "compact"}) {
    const auto r = cli(store, "none", {step});
    ASSERT_EQ(r.exit_code, 0) << step << "\n" << r.out << r.err;
  }
  EXPECT_EQ(read_file(store + "/Inbox"), inbox);
  EXPECT_EQ(read_file(store + "/.Inbox_restoring_2024_03_05_14_07_09"), leftover);
  EXPECT_EQ(live_in(store), (live_messages{{"Inbox", {"<a@example.org>", "<b@example.org>", "<c@example.org>"}}}));
}

}  // namespace
}  // namespace quorvane
