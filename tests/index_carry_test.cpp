// Carrying what only Thunderbird's index holds into the folder files, on
// stores Thunderbird itself wrote: flags of messages without X-Mozilla
// headers, tags beyond the room of X-Mozilla-Keys, messages it deleted or
// moved away. And what must not happen: a stale or damaged index used, a
// complete folder rewritten.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "mailbox/model/msf_index.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

struct message_state {
  std::string status, status2, keys;
};

// Per Message-ID, the X-Mozilla lines of each message in an mbox file
// (line ends either way). A Message-ID that occurs twice gets "#2".
std::map<std::string, message_state> states_of(const std::string& path) {
  std::map<std::string, message_state> out;
  std::string text = read_file(path);
  std::string clean;
  for (char c : text)
    if (c != '\r') clean.push_back(c);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < clean.size()) {
    const std::size_t end = clean.find('\n', start);
    lines.push_back(clean.substr(start, end == std::string::npos ? std::string::npos : end - start));
    start = end == std::string::npos ? clean.size() : end + 1;
  }
  message_state current;
  std::string id;
  bool in_headers = false;
  const auto close = [&] {
    if (id.empty()) return;
    std::string key = id;
    for (int n = 2; out.count(key) != 0; ++n) key = id + "#" + std::to_string(n);
    out[key] = current;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("From ", 0) == 0 && (i == 0 || lines[i - 1].empty())) {
      close();
      current = message_state();
      id.clear();
      in_headers = true;
      continue;
    }
    if (!in_headers) continue;
    if (l.empty()) {
      in_headers = false;
    } else if (l.rfind("X-Mozilla-Status: ", 0) == 0) {
      current.status = l.substr(18);
    } else if (l.rfind("X-Mozilla-Status2: ", 0) == 0) {
      current.status2 = l.substr(19);
    } else if (l.rfind("X-Mozilla-Keys: ", 0) == 0) {
      current.keys = l.substr(16);
      while (!current.keys.empty() && current.keys.back() == ' ') current.keys.pop_back();
    } else if (l.rfind("Message-ID: <", 0) == 0) {
      id = l.substr(13, l.size() - 14);
    }
  }
  close();
  return out;
}

// A copy of a store Thunderbird wrote, with each folder file's time set
// to what its index recorded, as it was when Thunderbird quit, moved by
// `shift` seconds (a daylight-saving change, a copy to a FAT drive).
std::string copy_store(const scoped_test_env& env, const std::string& name, long shift = 0) {
  const std::string lf = env.path("lf");
  shell("cp -r " + sh_quote(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/" + name) + " " + sh_quote(lf) +
        " && chmod -R u+w " + sh_quote(lf));
  for (const std::string& file : list_names(lf)) {
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".msf") != 0) continue;
    msf_index index;
    std::string error;
    if (!parse_msf_index(read_file(lf + "/" + file), index, error)) continue;
    const std::string folder = lf + "/" + file.substr(0, file.size() - 4);
    struct utimbuf times {};
    times.actime = times.modtime = static_cast<time_t>(index.folder_date) + shift;
    utime(folder.c_str(), &times);
  }
  return lf;
}

bool has_line(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

std::string without_mozilla_lines(const std::string& path) {
  std::string out;
  for (const auto& [id, s] : states_of(path)) out += id + ";";
  std::string text = read_file(path);
  std::string clean;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("X-Mozilla-", 0) != 0) clean += line + "\n";
    start = end + 1;
  }
  return clean;
}

TEST(index_carry, foreign_store_gets_flags_tags_and_deletions_then_compaction_drops_them) {
  scoped_test_env env;
  const std::string lf = copy_store(env, "foreign-store");
  const std::string before = read_file(lf + "/Foreign");

  const auto dry = run_cli({"--local-folders", lf, "cleanup-msf", "--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.out << dry.err;
  EXPECT_TRUE(has_line(dry.out, "Would carry 3 flags, 1 tags and 4 deletions from the index into [Foreign]"))
      << dry.out;
  EXPECT_EQ(read_file(lf + "/Foreign"), before);
  EXPECT_TRUE(file_exists(lf + "/Foreign.msf"));

  const auto run = run_cli({"--local-folders", lf, "cleanup-msf"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(has_line(run.out, "Carried 3 flags, 1 tags and 4 deletions from the index into [Foreign]")) << run.out;
  EXPECT_TRUE(has_line(run.out, "Carried 0 flags, 0 tags and 1 deletions from the index into [Trash]")) << run.out;
  for (const char* index : {"Foreign.msf", "Trash.msf", "Archive.msf"}) EXPECT_FALSE(file_exists(lf + "/" + index));

  // What Thunderbird showed, now in the headers it rebuilds its index from.
  const std::map<std::string, message_state> expected{
      {"m1@example.com", {"0001", "00000000", ""}},        {"m2@example.com", {"0004", "00000000", ""}},
      {"m3@example.com", {"0000", "00000000", "$label1"}}, {"m4@example.com", {"0008", "00000000", ""}},
      {"m5@example.com", {"0008", "00000000", ""}},        {"m6@example.com", {"0002", "00000000", ""}},
      {"m7@example.com", {"0008", "00000000", ""}},        {"m8@example.com", {"0000", "00000000", ""}},
      {"m9@example.com", {"0008", "00000000", ""}}};
  const auto foreign = states_of(lf + "/Foreign");
  for (const auto& [id, state] : expected) {
    SCOPED_TRACE(id);
    ASSERT_EQ(foreign.count(id), 1u);
    EXPECT_EQ(foreign.at(id).status, state.status);
    EXPECT_EQ(foreign.at(id).status2, state.status2);
    EXPECT_EQ(foreign.at(id).keys, state.keys);
  }
  const auto trash = states_of(lf + "/Trash");
  EXPECT_EQ(trash.at("m5@example.com").status, "0000");
  EXPECT_EQ(trash.at("m9@example.com").status, "0008");
  // Nothing else of any message changed.
  shell("cp " + sh_quote(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/foreign-store/Foreign") + " " +
        sh_quote(env.path("original")));
  EXPECT_EQ(without_mozilla_lines(lf + "/Foreign"), without_mozilla_lines(env.path("original")));
  // The original is kept and listed.
  const auto originals = run_cli({"--local-folders", lf, "originals"});
  EXPECT_NE(originals.out.find("Foreign"), std::string::npos) << originals.out;

  const auto compact = run_cli({"--local-folders", lf, "compact"});
  ASSERT_EQ(compact.exit_code, 0) << compact.out << compact.err;
  const auto left = states_of(lf + "/Foreign");
  std::vector<std::string> ids;
  for (const auto& entry : left) ids.push_back(entry.first);
  EXPECT_EQ(ids, (std::vector<std::string>{"m1@example.com", "m2@example.com", "m3@example.com", "m6@example.com",
                                           "m8@example.com"}));
  const auto trash_left = states_of(lf + "/Trash");
  EXPECT_EQ(trash_left.size(), 1u);
  EXPECT_EQ(trash_left.count("m5@example.com"), 1u);
}

TEST(index_carry, tags_beyond_the_room_of_the_keys_header_are_kept) {
  scoped_test_env env;
  const std::string lf = copy_store(env, "many-tags");
  const auto run = run_cli({"--local-folders", lf, "cleanup-msf"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(has_line(run.out, "Carried 0 flags, 21 tags and 0 deletions from the index into [Tags]")) << run.out;
  const std::string twelve =
      "customer-followup-01 customer-followup-02 customer-followup-03 customer-followup-04 customer-followup-05 "
      "customer-followup-06 customer-followup-07 customer-followup-08 customer-followup-09 customer-followup-10 "
      "customer-followup-11 customer-followup-12";
  const auto tags = states_of(lf + "/Tags");
  EXPECT_EQ(tags.at("m1@example.com").keys, twelve);
  EXPECT_EQ(tags.at("m2@example.com").keys, twelve);
  EXPECT_EQ(tags.at("m3@example.com").keys, "$label1 $label2 $label3");
  EXPECT_EQ(tags.at("m4@example.com").keys, "customer-followup-01 customer-followup-02 customer-followup-03");
  EXPECT_EQ(tags.at("m5@example.com").keys, "");
  // Short tag lists keep Thunderbird's 80 characters of room.
  const std::string text = read_file(lf + "/Tags");
  EXPECT_NE(text.find("X-Mozilla-Keys: $label1 $label2 $label3" + std::string(80 - 23, ' ') + "\n"), std::string::npos);
  shell("cp " + sh_quote(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/many-tags/Tags") + " " +
        sh_quote(env.path("original")));
  EXPECT_EQ(without_mozilla_lines(lf + "/Tags"), without_mozilla_lines(env.path("original")));
}

// More stores Thunderbird wrote. In one it had patched every change into
// the header lines or had compacted the folder itself: nothing to carry, no
// byte changes. In the other the state lives in the index: a made-up
// Message-ID, flags it derived (0x10 "Re:", 0x10000000 attachment, which
// belongs in X-Mozilla-Status2), and tags it removed again.
TEST(index_carry, more_stores_thunderbird_wrote) {
  struct case_t {
    const char* store;
    const char* folder;
    const char* line;  // empty: nothing carried
    std::map<std::string, message_state> expected;
  };
  const std::vector<case_t> cases{
      {"patched-and-compacted", "Patched", "", {}},
      {"odd-messages",
       "Odd",
       "Carried 4 flags, 2 tags and 0 deletions from the index into [Odd]",
       {{"o3@example.com", {"0011", "00000000", ""}},
        {"o4@example.com", {"0005", "00000000", "$label5"}},
        {"o5@example.com", {"0001", "10000000", ""}},
        {"o6@example.com", {"0000", "00000000", "$label1 keep"}}}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.store);
    scoped_test_env env;
    const std::string lf = copy_store(env, c.store);
    std::map<std::string, std::string> before;
    for (const std::string& name : list_names(lf))
      if (name.find('.') == std::string::npos) before[name] = read_file(lf + "/" + name);

    if (*c.line == '\0') {
      // Valid, so nothing is left alone for being stale.
      const auto scan = run_cli({"--local-folders", lf, "scan"});
      for (const auto& [name, text] : before)
        EXPECT_TRUE(has_line(scan.out, "Index of [" + name + "]: valid, the folder file holds all it holds"))
            << scan.out;
    }
    const auto run = run_cli({"--local-folders", lf, "cleanup-msf"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const auto& [name, text] : before) EXPECT_FALSE(file_exists(lf + "/" + name + ".msf")) << name;
    if (*c.line == '\0') {
      EXPECT_EQ(run.out.find("Carried"), std::string::npos) << run.out;
      for (const auto& [name, text] : before) EXPECT_EQ(read_file(lf + "/" + name), text) << name;
      continue;
    }
    EXPECT_TRUE(has_line(run.out, c.line)) << run.out;
    const auto states = states_of(lf + "/" + c.folder);
    for (const auto& [id, state] : c.expected) {
      SCOPED_TRACE(id);
      ASSERT_EQ(states.count(id), 1u);
      EXPECT_EQ(states.at(id).status, state.status);
      EXPECT_EQ(states.at(id).status2, state.status2);
      EXPECT_EQ(states.at(id).keys, state.keys);
    }
    // The message without a Message-ID and the one with the long one are
    // known to the index by place alone: both were flagged.
    const std::string text = read_file(lf + "/" + c.folder);
    EXPECT_EQ(text.rfind("From - Mon Jan  5 11:00:00 2026\nX-Mozilla-Status: 0004\n", 0), 0u);
    std::size_t flagged = 0;
    for (std::size_t at = text.find("X-Mozilla-Status: 0004\n"); at != std::string::npos;
         at = text.find("X-Mozilla-Status: 0004\n", at + 1))
      ++flagged;
    EXPECT_EQ(flagged, 2u);
    // An LF folder stays LF: the carried lines take the line end of the
    // lines around them.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(without_mozilla_lines(lf + "/" + c.folder),
              without_mozilla_lines(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/" + c.store + "/" + c.folder));
  }
}

TEST(index_carry, complete_headers_stale_and_damaged_indexes_change_no_folder) {
  scoped_test_env env;
  const std::string lf = copy_store(env, "foreign-store");
  // Archive's file already holds all its index does.
  const std::string archive = read_file(lf + "/Archive");
  // Trash changed after Thunderbird wrote its index: stale.
  write_file(lf + "/Trash", read_file(lf + "/Trash") + "\n");
  const std::string trash = read_file(lf + "/Trash");
  // Foreign's index cut short in the middle of a row: damaged.
  const std::string index = read_file(lf + "/Foreign.msf");
  write_file(lf + "/Foreign.msf", index.substr(0, index.find("[3(^88=0)")));
  const std::string foreign = read_file(lf + "/Foreign");

  const auto scan = run_cli({"--local-folders", lf, "scan"});
  EXPECT_TRUE(has_line(scan.out, "Index of [Archive]: valid, the folder file holds all it holds")) << scan.out;
  EXPECT_TRUE(has_line(scan.out, "Index of [Trash]: stale")) << scan.out;
  EXPECT_TRUE(has_line(scan.out, "Index of [Foreign]: damaged")) << scan.out;

  const auto run = run_cli({"--local-folders", lf, "cleanup-msf"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(has_line(run.out, "index of [Trash] does not match its folder; not used")) << run.out;
  EXPECT_TRUE(has_line(run.out, "index of [Foreign] does not match its folder; not used")) << run.out;
  EXPECT_EQ(run.out.find("Carried"), std::string::npos) << run.out;
  // Seen from its header block alone, without reading the folder whole.
  EXPECT_EQ(run.out.find("[Archive] contains"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(lf + "/Archive"), archive);
  EXPECT_EQ(read_file(lf + "/Trash"), trash);
  EXPECT_EQ(read_file(lf + "/Foreign"), foreign);
  EXPECT_FALSE(file_exists(lf + "/Foreign.msf"));
  EXPECT_FALSE(file_exists(lf + "/Archive.msf"));
}

// A body line "From " followed by two header-like lines starts a message
// for the scanner (and for Thunderbird now), but the index lists none
// there: the file is not the one the index describes, however well its
// size and time match, and the second half must not be marked deleted.
// The index is not used at all. A plain body line "From " is no split.
TEST(index_carry, a_message_starting_inside_one_the_index_lists_makes_the_index_unused) {
  for (const bool header_like : {false, true}) {
    SCOPED_TRACE(header_like ? "From line and two header-like lines" : "plain From line");
    scoped_test_env env;
    const std::string lf = copy_store(env, "foreign-store");
    std::string text = read_file(lf + "/Foreign");
    const std::string body = "Body of message 2.\nSecond line.";
    const std::size_t at = text.find(body);
    ASSERT_NE(at, std::string::npos);
    // Same size: the index still matches by size and time.
    const std::string replaced =
        header_like ? "From x\nX-A: b\nX-B: c\nSecond lin" : "Body of message 2.\nFrom line.xx";
    ASSERT_EQ(replaced.size(), body.size());
    text.replace(at, body.size(), replaced);
    write_file(lf + "/Foreign", text);
    struct utimbuf times {};
    times.actime = times.modtime = 0x6b2311c4;
    utime((lf + "/Foreign").c_str(), &times);

    const auto run = run_cli({"--local-folders", lf, "--folder", "Foreign", "cleanup-msf"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    if (header_like) {
      EXPECT_TRUE(has_line(run.out, "index of [Foreign] does not match its folder; not used")) << run.out;
      EXPECT_EQ(read_file(lf + "/Foreign"), text);
    } else {
      EXPECT_TRUE(has_line(run.out, "Carried 3 flags, 1 tags and 4 deletions from the index into [Foreign]"))
          << run.out;
      const auto states = states_of(lf + "/Foreign");
      EXPECT_EQ(states.size(), 9u);
      EXPECT_NE(read_file(lf + "/Foreign").find("Body of message 2.\nFrom line.xx\n"), std::string::npos);
    }
  }
}

// A folder whose headers hold what its index does, with a message between
// two listed ones that the index no longer lists: already marked deleted,
// nothing is carried and the folder is not read whole; not marked, it gets
// the deleted flag. Compaction, which checks the index the same quick way
// before it copies, carries the same and then drops that message.
TEST(index_carry, an_unlisted_message_between_listed_ones) {
  struct case_t {
    const char* status;  // of the middle message
    const char* line;    // expected in the log
    bool read_whole;
    bool compact;  // compact instead of cleanup-msf
  };
  const std::vector<case_t> cases{
      {"0009", "", false, false},
      {"0001", "Carried 0 flags, 0 tags and 1 deletions from the index into [Box]", true, false},
      {"0009", "", false, true},
      {"0001", "Carried 0 flags, 0 tags and 1 deletions from the index into [Box]", false, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.compact ? " compact" : " cleanup-msf"));
    scoped_test_env env;
    const std::string lf = env.path("lf");
    const auto message = [](const std::string& status, const std::string& keys, const std::string& id) {
      return "From - Mon Jan 01 10:00:00 2024\nX-Mozilla-Status: " + status +
             "\nX-Mozilla-Status2: 00000000\nX-Mozilla-Keys: " + keys + std::string(80 - keys.size(), ' ') +
             "\nMessage-ID: <" + id + ">\n\nBody.\n\n";
    };
    const std::string first = message("0005", "$label1", "a@x");
    const std::string middle = message(c.status, "", "b@x");
    const std::string last = message("0000", "", "c@x");
    const std::string text = first + middle + last;
    write_file(lf + "/Box", text);
    const std::uint64_t from = 32;  // "From - Mon Jan 01 10:00:00 2024\n"
    char index[1024];
    std::snprintf(index, sizeof index,
                  "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"
                  "< <(a=c)> // (f=iso-8859-1)\n"
                  "  (80=ns:msg:db:row:scope:msgs:all)(83=message-id)(87=size)(88=flags)(B3=keywords)\n"
                  "  (96=ns:msg:db:table:kind:msgs)(9F=ns:msg:db:row:scope:dbfolderinfo:all)\n"
                  "  (A0=ns:msg:db:table:kind:dbfolderinfo)(A3=folderSize)(A5=folderDate)(AF=storeToken)>\n"
                  "<(90=\\$label1)>\n"
                  "{1:^80 {(k^96:c)(s=9)}\n"
                  "  [1(^83=a@x)(^87=%zx)(^88=5)(^AF=0)(^B3^90)]\n"
                  "  [3(^83=c@x)(^87=%zx)(^88=10000)(^AF=%zu)]}\n"
                  "{1:^9F {(k^A0:c)(s=9)} [1(^A3=%zx)(^A5=6b2311c4)]}\n",
                  static_cast<std::size_t>(first.size() - from), static_cast<std::size_t>(last.size() - from),
                  first.size() + middle.size(), text.size());
    write_file(lf + "/Box.msf", index);
    struct utimbuf times {};
    times.actime = times.modtime = 0x6b2311c4;
    utime((lf + "/Box").c_str(), &times);

    if (c.compact) {
      const auto run = run_cli({"--local-folders", lf, "compact"});
      ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
      EXPECT_FALSE(file_exists(lf + "/Box.msf"));
      if (*c.line == '\0')
        EXPECT_EQ(run.out.find("Carried"), std::string::npos) << run.out;
      else
        EXPECT_TRUE(has_line(run.out, c.line)) << run.out;
      EXPECT_EQ(read_file(lf + "/Box"), first + last);
      continue;
    }
    const auto run = run_cli({"--local-folders", lf, "cleanup-msf"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_FALSE(file_exists(lf + "/Box.msf"));
    EXPECT_EQ(run.out.find("[Box] contains") != std::string::npos, c.read_whole) << run.out;
    if (*c.line == '\0') {
      EXPECT_EQ(run.out.find("Carried"), std::string::npos) << run.out;
      EXPECT_EQ(read_file(lf + "/Box"), text);
    } else {
      EXPECT_TRUE(has_line(run.out, c.line)) << run.out;
      EXPECT_EQ(states_of(lf + "/Box").at("b@x").status, "0009");
      // "New" is not carried; the rest of the first message's state is kept.
      EXPECT_EQ(states_of(lf + "/Box").at("c@x").status, "0000");
      EXPECT_EQ(states_of(lf + "/Box").at("a@x").keys, "$label1");
    }
  }
}

// Compaction deletes the index too: it carries first, and so drops what
// Thunderbird had deleted although no file marked it.
TEST(index_carry, compaction_carries_before_it_rewrites) {
  scoped_test_env env;
  const std::string lf = copy_store(env, "foreign-store");
  const std::string before = read_file(lf + "/Foreign");
  const auto dry = run_cli({"--local-folders", lf, "--folder", "Foreign", "compact", "--dry-run"});
  EXPECT_TRUE(has_line(dry.out, "Would carry 3 flags, 1 tags and 4 deletions from the index into [Foreign]"))
      << dry.out;
  EXPECT_NE(dry.out.find("4 messages would be dropped"), std::string::npos) << dry.out;
  EXPECT_EQ(read_file(lf + "/Foreign"), before);

  const auto compact = run_cli({"--local-folders", lf, "--folder", "Foreign", "compact"});
  ASSERT_EQ(compact.exit_code, 0) << compact.out << compact.err;
  EXPECT_TRUE(has_line(compact.out, "Carried 3 flags, 1 tags and 4 deletions from the index into [Foreign]"))
      << compact.out;
  const auto left = states_of(lf + "/Foreign");
  ASSERT_EQ(left.size(), 5u);
  EXPECT_EQ(left.at("m1@example.com").status, "0001");
  EXPECT_EQ(left.at("m3@example.com").keys, "$label1");
}

// Thunderbird builds some flags from the message itself whenever it reads
// one into an index: "Re:" from the subject, the attachment bit from a
// multipart/mixed Content-Type, the receipt-asked bit from a
// Disposition-Notification-To header; a priority in the status line it
// keeps apart from the flags. In derived-flags/ it did so for a
// folder whose status lines are all 0000: such a bit only in the index is
// given back by Thunderbird without it, so compaction rewrites the folder
// once and carries nothing. Each case edits the file in place, keeping its
// size, so that the index stays current; where the message no longer gives
// the bit back, or the status lines say something the index does not, the
// state is carried first as before.
TEST(index_carry, flags_thunderbird_derives_from_the_message_are_not_carried) {
  struct case_t {
    const char* name;
    const char* from;  // replaced, once, by `to`; empty: the file as Thunderbird left it
    const char* to;
    int carried;                                    // flags carried
    std::map<std::string, message_state> expected;  // after compaction
  };
  const std::map<std::string, message_state> untouched{{"d1@example.com", {"0000", "00000000", ""}},
                                                       {"d2@example.com", {"0000", "00000000", ""}},
                                                       {"d5@example.com", {"0000", "00000000", ""}},
                                                       {"d6@example.com", {"0000", "00000000", ""}}};
  // A carry writes every message's flags as the index has them, the
  // derived ones too, as Thunderbird's own compaction does.
  const std::map<std::string, message_state> carried{{"d1@example.com", {"0010", "00000000", ""}},
                                                     {"d2@example.com", {"0000", "10000000", ""}},
                                                     {"d5@example.com", {"0000", "00400000", ""}},
                                                     {"d6@example.com", {"0000", "00000000", ""}}};
  const std::vector<case_t> cases{
      {"as Thunderbird left it", "", "", 0, untouched},
      // The "Re:" bit comes from the subject whatever the status lines say.
      {"subject no longer Re:", "Subject: Re: hello", "Subject: Xe: hello", 0, untouched},
      // A priority in the status line goes to a column of the index of its
      // own, never into the flags the index is compared by.
      {"a priority in the file",
       "10:06:00 2026\nX-Mozilla-Status: 0000",
       "10:06:00 2026\nX-Mozilla-Status: 2000",
       0,
       {{"d1@example.com", {"0000", "00000000", ""}}, {"d6@example.com", {"2000", "00000000", ""}}}},
      {"not multipart/mixed", "multipart/mixed", "multipart/xixed", 1, carried},
      {"no receipt asked", "Disposition-Notification-To:", "Xisposition-Notification-To:", 1, carried},
      {"receipt already sent per the file", "10:05:00 2026\nX-Mozilla-Status: 0000\nX-Mozilla-Status2: 00000000",
       "10:05:00 2026\nX-Mozilla-Status: 0000\nX-Mozilla-Status2: 00800000", 1, carried},
      {"read in the file, unread in the index", "10:06:00 2026\nX-Mozilla-Status: 0000",
       "10:06:00 2026\nX-Mozilla-Status: 0001", 1, carried},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    scoped_test_env env;
    const std::string lf = copy_store(env, "derived-flags");
    const std::string folder = lf + "/Derived";
    if (*c.from != '\0') {
      std::string text = read_file(folder);
      const std::size_t at = text.find(c.from);
      ASSERT_NE(at, std::string::npos);
      ASSERT_EQ(std::string(c.from).size(), std::string(c.to).size());
      text.replace(at, std::string(c.from).size(), c.to);
      struct stat st {};
      ASSERT_EQ(stat(folder.c_str(), &st), 0);
      write_file(folder, text);
      struct utimbuf times {};
      times.actime = times.modtime = st.st_mtime;
      utime(folder.c_str(), &times);
    }
    const std::string rest =
        " " + std::to_string(c.carried) + " flags, 0 tags and 0 deletions from the index into [Derived]";

    // The full comparison (a dry run) and the quick look compaction takes
    // first come to the same answer.
    const auto dry = run_cli({"--local-folders", lf, "--folder", "Derived", "compact", "--dry-run"});
    ASSERT_EQ(dry.exit_code, 0) << dry.out << dry.err;
    EXPECT_EQ(has_line(dry.out, "Would carry" + rest), c.carried > 0) << dry.out;
    if (c.carried == 0) {
      EXPECT_EQ(dry.out.find("Would carry"), std::string::npos) << dry.out;
    }

    const auto run = run_cli({"--local-folders", lf, "--folder", "Derived", "--backup-mode", "same", "compact"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(has_line(run.out, "Carried" + rest), c.carried > 0) << run.out;
    if (c.carried == 0) {
      EXPECT_EQ(run.out.find("Carried"), std::string::npos) << run.out;
    }
    // One kept original per whole rewrite of the folder.
    int kept = 0;
    for (const std::string& name : list_names(lf)) kept += name.find("_before") != std::string::npos ? 1 : 0;
    EXPECT_EQ(kept, c.carried > 0 ? 2 : 1);
    const auto states = states_of(folder);
    EXPECT_EQ(states.count("d7@example.com"), 0u);  // deleted, dropped
    for (const auto& [id, state] : c.expected) {
      SCOPED_TRACE(id);
      ASSERT_EQ(states.count(id), 1u);
      EXPECT_EQ(states.at(id).status, state.status);
      EXPECT_EQ(states.at(id).status2, state.status2);
    }
  }
}

// The "Index of [X]" lines of a scan, which say whether each index is used.
std::string index_lines(const std::string& out) {
  std::string found;
  std::size_t at = 0;
  while ((at = out.find("Index of [", at)) != std::string::npos) {
    const std::size_t end = out.find('\n', at);
    found += out.substr(at, end - at + 1);
    at = end;
  }
  return found;
}

// Thunderbird keeps an index whose folder file's time is within
// mail.db_timestamp_leeway (4000 s unless prefs.js says otherwise) of the
// date it recorded, either way: an hour's shift costs no index, more than
// the leeway makes every non-empty folder's index stale.
TEST(index_carry, a_folder_time_within_the_leeway_keeps_the_index) {
  for (const char* store : {"foreign-store", "many-tags", "odd-messages", "patched-and-compacted"}) {
    SCOPED_TRACE(store);
    std::string original;
    {
      scoped_test_env env;
      original = index_lines(run_cli({"--local-folders", copy_store(env, store), "scan"}).out);
      ASSERT_NE(original.find(": valid"), std::string::npos) << original;
    }
    for (const long shift : {3600L, -3600L, 4000L, -4000L, 4001L, -4001L}) {
      SCOPED_TRACE(shift);
      scoped_test_env env;
      const std::string lf = copy_store(env, store, shift);
      const std::string shifted = index_lines(run_cli({"--local-folders", lf, "scan"}).out);
      if (shift <= 4000 && shift >= -4000) {
        EXPECT_EQ(shifted, original);
        continue;
      }
      for (const std::string& name : list_names(lf)) {
        if (name.find(".msf") != std::string::npos || read_file(lf + "/" + name).empty()) continue;
        EXPECT_TRUE(has_line(shifted, "Index of [" + name + "]: stale")) << shifted;
      }
    }
  }
}

// What an hour's shift must not cost: the state only the index holds is
// carried as without the shift. And the profile's own leeway decides where
// it sets one (the profile is the nearest directory above the store with a
// prefs.js).
TEST(index_carry, the_profiles_leeway_decides_whether_the_index_is_used) {
  struct case_t {
    const char* prefs;  // the leeway line in prefs.js; empty: no prefs.js
    long shift;
    bool carried;
  };
  const std::vector<case_t> cases{
      {"", 3600, true},
      {"", -3600, true},
      {"user_pref(\"mail.db_timestamp_leeway\", 60);", 3600, false},
      {"user_pref(\"mail.db_timestamp_leeway\", 60);", 60, true},
      {"user_pref(\"mail.db_timestamp_leeway\", 7200);", -7200, true},
      {"user_pref(\"mail.db_timestamp_leeway\", 7200);", 7201, false},
      {"user_pref(\"mail.db_timestamp_leeway\", 0);", 1, false},
      {"user_pref(\"mail.db_timestamp_leeway\", 0);", 0, true},
      {"user_pref(\"browser.startup.homepage\", \"about:blank\");", 3600, true},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::string(c.prefs) + " " + std::to_string(c.shift));
    scoped_test_env env;
    const std::string lf = copy_store(env, "foreign-store", c.shift);
    if (*c.prefs != '\0') write_file(env.path("prefs.js"), std::string(c.prefs) + "\n");
    const std::string before = read_file(lf + "/Foreign");
    const auto run = run_cli({"--local-folders", lf, "--folder", "Foreign", "cleanup-msf"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_FALSE(file_exists(lf + "/Foreign.msf"));
    if (!c.carried) {
      EXPECT_TRUE(has_line(run.out, "index of [Foreign] does not match its folder; not used")) << run.out;
      EXPECT_EQ(read_file(lf + "/Foreign"), before);
      continue;
    }
    EXPECT_TRUE(has_line(run.out, "Carried 3 flags, 1 tags and 4 deletions from the index into [Foreign]")) << run.out;
    const auto states = states_of(lf + "/Foreign");
    EXPECT_EQ(states.at("m1@example.com").status, "0001");  // read
    EXPECT_EQ(states.at("m2@example.com").status, "0004");  // flagged
    EXPECT_EQ(states.at("m3@example.com").keys, "$label1");
    EXPECT_EQ(states.at("m4@example.com").status, "0008");  // deleted
  }
}

}  // namespace
}  // namespace quorvane
