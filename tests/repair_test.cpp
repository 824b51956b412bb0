// Repair: each kind of damage it fixes leaves a folder check finds no
// error in, with every message that was readable before unchanged byte for
// byte and the original kept; what it cannot decide stays as it was; a dry
// run and a failed write change nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mailbox/ops/kept_originals.h"
#include "mailbox/ops/repair.h"
#include "mailbox/ops/scan.h"
#include "support/store_world.h"
#include "tools/make_store/damage.h"

namespace quorvane {
namespace {

using testing::fs_op;
using testing::read_file;
using testing::write_file;

// Every file below `dir` with its bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    out[e.path().string()] = e.is_regular_file() ? read_file(e.path().string()) : "<dir>";
  return out;
}

// The messages of a folder file as the scanner bounds them, by
// Message-ID, with their bytes; only those Thunderbird can read: starting
// at a "From " line, without NUL bytes.
std::map<std::string, std::string> readable_messages(const std::string& store, const std::string& folder) {
  testing::recording_reporter log;
  run_context ctx(log, file_system::real());
  folder_tree tree = build_folder_tree(store, log, ctx.fs);
  mbox_folder* f = find_folder(tree, folder);
  if (f == nullptr) throw std::runtime_error("no folder " + folder);
  scan_folders(ctx, *f, false);
  const std::string text = read_file(f->filename);
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
  starts.push_back(text.size());
  std::map<std::string, std::string> out;
  for (const auto& m : f->messages) {
    const auto from = starts[static_cast<std::size_t>(m->start_line - 1)];
    const auto to = starts[std::min<std::size_t>(static_cast<std::size_t>(m->endline), starts.size() - 1)];
    const std::string bytes = text.substr(from, to - from);
    if (bytes.rfind("From ", 0) != 0 || bytes.find('\0') != std::string::npos) continue;
    out[m->message_id] = bytes;
  }
  return out;
}

check_result check_inbox(const std::string& store) {
  check_result r;
  check_folder_file(file_system::real(), store + "/Inbox", "Inbox", check_options(), r);
  check_leftovers(file_system::real(), store, "", check_options(), r);
  return r;
}

bool has_kind(const check_result& r, const std::string& id) {
  for (const finding& f : r.findings)
    if (id == finding_kind_id(f.kind)) return true;
  return false;
}

bool logged(const testing::recording_reporter& log, const std::string& part) {
  return log.text().find(part) != std::string::npos;
}

struct repair_world : testing::store_world {
  store_maker::options o;
  store_maker::manifest m;

  explicit repair_world(store_maker::line_end eol = store_maker::line_end::crlf) {
    ctx.line_ends = line_end_mode::keep;
    o.size = 200 << 10;
    o.seed = 7;
    o.eol = eol;
    o.odd_ratio = 0;
    o.dup_ratio = 0;
    m = store_maker::make_store(o, inbox());
  }
  store_maker::damage_entry damage(const std::string& kind) { return store_maker::apply_damage(kind, o, inbox(), m); }
  void repair(bool dry_run = false, const std::string& folder = "Inbox") {
    mbox_folder& f = load(folder);
    repair_folders(ctx, f, true, dry_run);
  }
};

TEST(repair, each_kind_it_fixes_leaves_a_clean_folder_and_every_readable_message_as_it_was) {
  const std::vector<std::string> kinds{"first-line", "nul-run", "no-final-line-end", "thunderbird-temp"};
  for (const auto eol : {store_maker::line_end::crlf, store_maker::line_end::lf}) {
    const std::string eol_text = eol == store_maker::line_end::lf ? "\n" : "\r\n";
    for (const std::string& kind : kinds) {
      SCOPED_TRACE(kind + (eol == store_maker::line_end::lf ? " (LF)" : " (CR LF)"));
      repair_world w(eol);
      w.damage(kind);
      ASSERT_TRUE(has_kind(check_inbox(w.store()), kind));
      const std::string damaged = read_file(w.inbox());
      const auto before = readable_messages(w.store(), "Inbox");
      ASSERT_GE(before.size(), 3u);

      // A dry run says what it would do and changes nothing.
      const auto store_before = snapshot(w.env.path("lf"));
      w.repair(true);
      EXPECT_EQ(w.ctx.error_count, 0);
      EXPECT_TRUE(logged(w.log, "Would ")) << w.log.text();
      EXPECT_EQ(snapshot(w.env.path("lf")), store_before);

      w.repair();
      EXPECT_EQ(w.ctx.error_count, 0) << w.log.text();
      const check_result after_check = check_inbox(w.store());
      EXPECT_EQ(after_check.count(finding_severity::error), 0);
      EXPECT_FALSE(has_kind(after_check, kind));
      // The lines the rewrite makes itself end like the file's own.
      EXPECT_FALSE(has_kind(after_check, "mixed-line-ends"));

      const auto after = readable_messages(w.store(), "Inbox");
      for (const auto& [id, bytes] : before) {
        SCOPED_TRACE(id);
        ASSERT_EQ(after.count(id), 1u);
        if (kind == "no-final-line-end" && id == w.m.folders.front().messages.back().message_id)
          EXPECT_EQ(after.at(id), bytes + eol_text);  // the last message now ends its last line
        else
          EXPECT_EQ(after.at(id), bytes);
      }

      // A rewrite keeps the damaged file as an original that restore can put back.
      kept_originals journal(w.ctx.fs, w.ctx.journal_directory);
      const auto kept = journal.list(w.store());
      if (kind == "thunderbird-temp") {
        EXPECT_TRUE(kept.empty());
        EXPECT_EQ(read_file(w.inbox()), damaged);
      } else {
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].folder, "Inbox");
        EXPECT_EQ(kept[0].tag, "beforerepair");
        EXPECT_EQ(read_file(kept[0].copy), damaged);
      }
    }
  }
}

// The added separator carries the first message's date, as Thunderbird writes the line.
TEST(repair, the_added_first_line_is_a_separator_with_the_first_messages_date) {
  repair_world w(store_maker::line_end::lf);
  write_file(w.inbox(), "Subject: no separator\nDate: Sat, 02 Mar 2024 14:05:09 +0000\n\nbody\n");
  w.repair();
  const std::string text = read_file(w.inbox());
  EXPECT_TRUE(
      std::regex_search(text, std::regex("^From - Sat Mar 0[23] \\d\\d:\\d\\d:09 2024\nSubject: no separator\n")))
      << text;
  EXPECT_EQ(check_inbox(w.store()).count(finding_severity::error), 0);

  const char* tz = std::getenv("TZ");
  const std::string old_tz = tz == nullptr ? "" : tz;
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(thunderbird_from_line(0), "From - Thu Jan 01 00:00:00 1970");
  EXPECT_EQ(thunderbird_from_line(1797483999), "From - Thu Dec 17 05:06:39 2026");
  if (tz == nullptr)
    unsetenv("TZ");
  else
    setenv("TZ", old_tz.c_str(), 1);
  tzset();
}

// NUL bytes inside a line go and the text around them stays; a line of
// NULs longer than a line the reader holds goes whole.
TEST(repair, nul_bytes_go_from_long_lines_and_within_text) {
  repair_world w(store_maker::line_end::lf);
  const std::string first = "From - Mon Jan  1 00:00:00 2024\nSubject: a\nTo: b\n\nbody one\n";
  const std::string second = "From - Mon Jan  1 00:00:01 2024\nSubject: c\nTo: d\n\nbody two\n";
  write_file(w.inbox(), first + std::string(3 << 20, '\0') + "\n" + second + "x" + std::string(5, '\0') + "y\n" +
                            std::string((2 << 20) + 7, '\0') + "tail\n");
  w.repair();
  EXPECT_EQ(w.ctx.error_count, 0);
  EXPECT_EQ(read_file(w.inbox()), first + second + "xy\ntail\n");
  EXPECT_TRUE(logged(w.log, "NUL bytes in 3 runs")) << w.log.text();
}

// What repair cannot decide (which of the index and the file is right) is
// named and left; a temporary file of Thunderbird beside such a folder stays.
TEST(repair, damage_without_one_sound_fix_is_reported_and_left) {
  for (const std::string kind : {"index-offset", "index-extent"}) {
    SCOPED_TRACE(kind);
    repair_world w;
    w.damage(kind);
    w.damage("thunderbird-temp");
    const auto before = snapshot(w.env.path("lf"));
    w.repair();
    EXPECT_EQ(snapshot(w.env.path("lf")), before);
    EXPECT_TRUE(logged(w.log, "Left as it is in [Inbox]")) << w.log.text();
    EXPECT_TRUE(logged(w.log, "[" + kind + "]"));
    EXPECT_TRUE(logged(w.log, "Left Thunderbird's temporary file"));
    EXPECT_TRUE(has_kind(check_inbox(w.store()), kind));
  }
}

// Thunderbird's compaction files go with the folder they name when that
// folder file is complete, and stay beside one that is not.
TEST(repair, compaction_files_go_only_beside_a_complete_folder) {
  repair_world w;
  const std::string temp = w.store() + "/.compact-temp";
  const std::string sound = "From - Mon Jan  1 00:00:00 2024\r\nSubject: a\r\nTo: b\r\n\r\nbody\r\n";
  write_file(w.store() + "/Notes", sound);
  write_file(temp + "/Notes.compacted", sound);
  write_file(temp + "/Inbox.compacted", sound);
  w.damage("index-offset");  // Inbox: the index and the file disagree
  w.repair(false, "");
  EXPECT_EQ(w.ctx.error_count, 0) << w.log.text();
  EXPECT_FALSE(testing::file_exists(temp + "/Notes.compacted"));
  EXPECT_TRUE(testing::file_exists(temp + "/Inbox.compacted"));
  EXPECT_TRUE(logged(w.log, "Left Thunderbird's temporary file " + temp + "/Inbox.compacted"));

  // Once the index is gone, Inbox is complete and the last file and its directory go.
  std::filesystem::remove(w.inbox() + ".msf");
  w.repair(false, "");
  EXPECT_FALSE(std::filesystem::exists(temp));
}

// A failed read or write of the rewrite leaves the folder as it was and is
// counted as an error.
TEST(repair, a_failed_read_or_write_leaves_the_folder_intact) {
  for (const fs_op op : {fs_op::read, fs_op::write}) {
    repair_world w;
    w.damage("nul-run");
    const std::string damaged = read_file(w.inbox());
    // The reads of the check and the scan pass; the rewrite's copy fails.
    if (op == fs_op::read)
      w.fs.fail(op, EIO, "beforerepair");
    else
      w.fs.fail(op, ENOSPC, "Inbox");
    w.repair();
    EXPECT_GE(w.ctx.error_count, 1);
    EXPECT_EQ(read_file(w.inbox()), damaged);
    EXPECT_TRUE(has_kind(check_inbox(w.store()), "nul-run"));
  }
}

}  // namespace
}  // namespace quorvane
