// Check and repair on damage made by hand, the way it is found in real
// stores (not the generator's --damage): through the real command line,
// after repair every message that was readable is there byte for byte and
// on its own (counted by Thunderbird's rule, which the scanner follows),
// what is not mail is left as it was, the log and the dry run say only
// what the run changes, and check afterwards reports what remains.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/folder_tree.h"
#include "mailbox/model/scanner.h"
#include "support/json_reader.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

// Message i (1-based) of a sound folder, with a Message-ID to know it by.
std::string message(int i) {
  const std::string n = std::to_string(i);
  return "From - Mon Jan 07 10:00:0" + std::to_string(i % 10) + " 2019\n" + "X-Mozilla-Status: 0001\n" +
         "Message-ID: <m" + n + "@example.org>\n" + "Subject: message " + n + "\n" + "From: a@example.org\n\n" +
         "Body line 1 of message " + n + "\n" + "Body line 2 of message " + n + "\n" + "Body line 3 of message " + n +
         "\n";
}

std::string messages(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += message(i);
  return out;
}

// The messages of a folder file as the scanner bounds them (Thunderbird's
// rule), in order, each with its bytes.
std::vector<std::string> messages_in(const std::string& path) {
  testing::recording_reporter log;
  run_context ctx(log, file_system::real());
  mbox_folder folder(nullptr, "Inbox", path);
  scan_folder(ctx, folder);
  const std::string text = read_file(path);
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n' && i + 1 < text.size()) starts.push_back(i + 1);
  starts.push_back(text.size());
  std::vector<std::string> out;
  for (const auto& m : folder.messages) {
    const auto from = starts[static_cast<std::size_t>(m->start_line - 1)];
    const auto to = starts[std::min<std::size_t>(static_cast<std::size_t>(m->endline), starts.size() - 1)];
    out.push_back(text.substr(from, to - from));
  }
  return out;
}

// Findings of `check --json` that are errors or warnings, as "severity kind".
std::multiset<std::string> serious(const std::string& lf, int* exit_code = nullptr) {
  const auto r = run_cli({"--json", "--local-folders", lf, "check"});
  if (exit_code != nullptr) *exit_code = r.exit_code;
  std::multiset<std::string> out;
  const testing::json_value doc = testing::read_json(r.out);
  for (const auto& f : doc.members.at("findings").items)
    if (f.members.at("severity").text != "note")
      out.insert(f.members.at("severity").text + " " + f.members.at("kind").text);
  return out;
}

// A JPEG's start and then bytes as compressed data has them: every value,
// NULs among them, and a few line ends.
std::string fake_jpeg() {
  std::string out("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  std::uint32_t x = 12345;
  for (int i = 0; i < 40000; ++i) {
    x = x * 1103515245 + 12345;
    out += static_cast<char>((x >> 16) & 0xFF);
  }
  return out + "\xFF\xD9";
}

// A ZIP archive's first entry: a text file stored as it is, which holds
// lines like mail.
std::string fake_zip() {
  const std::string stored = "From - Mon Jan 07 10:00:00 2019\nSubject: inside\n\nnot a folder of ours\n";
  std::string out("PK\x03\x04\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00", 14);
  out += std::string(12, '\0') + "mail.txt" + stored;
  out += std::string("PK\x05\x06", 4) + std::string(200, '\0');
  return out;
}

struct damage_case {
  std::string name;
  std::string file;                     // the damaged folder file
  std::multiset<std::string> before;    // what check finds, errors and warnings
  std::vector<std::string> expected;    // the messages after repair, in order
  std::multiset<std::string> after;     // what check finds after repair
  std::vector<std::string> logged;      // in the log of the repair
  std::vector<std::string> not_logged;  // in neither the dry run's log nor the run's
  bool left_as_is = false;              // the file is not changed
};

TEST(repair_damage, hand_made_damage_is_repaired_without_gluing_hiding_or_inventing_messages) {
  const std::string m5 = message(5);
  const std::string m5_cut = m5.substr(0, m5.size() - 4);                   // "...Body line 3 of messag"
  const std::string m5_head_cut = m5.substr(0, m5.find("Subject: ") + 12);  // "...Subject: mes"
  const std::string m10 = message(10);
  const std::string m10_cut = m10.substr(0, m10.size() - 4);
  const std::string nuls(4096, '\0');
  const std::string bom = "\xEF\xBB\xBF";

  const std::vector<damage_case> table{
      {"cut line + NULs",
       messages(1, 4) + m5_cut + nuls + messages(6, 10),
       {"error nul-run", "error glued-separator"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(i == 5 ? m5_cut + "\n" : message(i));
         return v;
       }(),
       {},
       {"Removed 4096 NUL bytes in 1 runs from [Inbox]", "Put a line end before 1 \"From \" lines glued onto"},
       {"Added"}},
      {"cut line, the next message straight after it",
       messages(1, 4) + m5_cut + messages(6, 10),
       {"error glued-separator"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(i == 5 ? m5_cut + "\n" : message(i));
         return v;
       }(),
       {},
       {"Put a line end before 1 \"From \" lines glued onto the text before them (the first in line 45)"},
       {"NUL", "Added"}},
      {"cut in a header block + NULs",
       messages(1, 4) + m5_head_cut + nuls + messages(6, 10),
       // Message 6's header lines continue message 5's header block.
       {"error nul-run", "error glued-separator", "warning duplicate-status"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(i == 5 ? m5_head_cut + "\n\n" : message(i));
         return v;
       }(),
       {},
       {"and an empty line that ends the header block before 1 of them"},
       {"Added"}},
      {"NULs only",
       std::string(10000, '\0'),
       {"error first-line", "error nul-run", "warning no-final-line-end"},
       {},
       {},
       {"Removed 10000 NUL bytes in 1 runs from [Inbox]"},
       {"first line", "line end", "empty lines"}},
      {"NULs after the last message",
       messages(1, 10) + std::string(5000, '\0'),
       {"error nul-run", "warning no-final-line-end"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(message(i));
         return v;
       }(),
       {},
       {"Removed 5000 NUL bytes in 1 runs from [Inbox]"},
       {"line end", "first line"}},
      {"byte-order mark",
       bom + messages(1, 10),
       {"error first-line"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(message(i));
         return v;
       }(),
       {},
       {"Removed the byte-order mark before the first line of [Inbox]"},
       {"first line \"", "NUL", "line end"}},
      {"leading empty lines",
       "\n \n\n" + messages(1, 10),
       {"error first-line"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 10; ++i) v.push_back(message(i));
         return v;
       }(),
       {},
       {"Removed 3 empty lines before the first message of [Inbox]"},
       {"first line \"", "NUL", "line end"}},
      {"text before the first message keeps its separator",
       "Some text\n" + messages(1, 10),
       {"error first-line"},
       {},  // filled below: a message of its own, then the ten
       {"warning no-headers"},
       {"Added the missing first line \"From - "},
       {"NUL", "empty lines"}},
      {"JPEG among the folders",
       fake_jpeg(),
       {"error not-mail"},
       {},
       {"error not-mail"},
       {"this file holds no mail: it begins as a JPEG image does [not-mail]"},
       {"Removed", "Added", "needs no repair"},
       true},
      {"ZIP among the folders",
       fake_zip(),
       {"error not-mail"},
       {},
       {"error not-mail"},
       {"this file holds no mail: it begins as a ZIP archive does [not-mail]"},
       {"Removed", "Added", "needs no repair"},
       true},
      {"truncated last message",
       messages(1, 9) + m10_cut,
       {"warning no-final-line-end"},
       [&] {
         std::vector<std::string> v;
         for (int i = 1; i <= 9; ++i) v.push_back(message(i));
         v.push_back(m10_cut + "\n");
         return v;
       }(),
       {},
       {"Added a line end after the last line of [Inbox]"},
       {"NUL", "first line"}},
  };

  for (damage_case c : table) {
    SCOPED_TRACE(c.name);
    scoped_test_env env;
    const std::string lf = env.path("lf");
    const std::string inbox = lf + "/Inbox";
    write_file(inbox, c.file);

    int code = 0;
    EXPECT_EQ(serious(lf, &code), c.before);
    EXPECT_EQ(code, 1);

    // The dry run promises what the run does, and changes nothing.
    const auto dry = run_cli({"--local-folders", lf, "repair", "--dry-run"});
    EXPECT_EQ(dry.exit_code, 0) << dry.out << dry.err;
    EXPECT_EQ(read_file(inbox), c.file);
    const auto r = run_cli({"--local-folders", lf, "repair"});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const std::string& line : c.logged) {
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
      std::string would = line;
      for (const auto& [done, promised] : std::map<std::string, std::string>{
               {"Removed ", "Would remove "}, {"Added ", "Would add "}, {"Put ", "Would put "}})
        if (would.rfind(done, 0) == 0) would = promised + would.substr(done.size());
      EXPECT_NE(dry.out.find(would), std::string::npos) << would << "\n" << dry.out;
    }
    for (const std::string& part : c.not_logged) {
      const auto outcome = [](const std::string& log) {
        // Only the lines about what is changed, not the run's frame.
        std::string out;
        for (const char* verb : {"Removed ", "Added ", "Put ", "Would "}) {
          for (std::size_t at = log.find(verb); at != std::string::npos; at = log.find(verb, at + 1))
            out += log.substr(at, log.find('\n', at) - at) + "\n";
        }
        return out;
      };
      if (part == "needs no repair") {
        EXPECT_EQ(r.out.find(part), std::string::npos) << r.out;
        EXPECT_EQ(dry.out.find(part), std::string::npos) << dry.out;
        continue;
      }
      EXPECT_EQ(outcome(r.out).find(part), std::string::npos) << part << "\n" << r.out;
      EXPECT_EQ(outcome(dry.out).find(part), std::string::npos) << part << "\n" << dry.out;
    }

    if (c.left_as_is) {
      EXPECT_EQ(read_file(inbox), c.file);
      EXPECT_NE(r.out.find("Nothing repaired"), std::string::npos) << r.out;
    } else {
      if (c.expected.empty() && c.name.rfind("text before", 0) == 0) {
        c.expected.push_back("");  // the text's own message, checked apart
        for (int i = 1; i <= 10; ++i) c.expected.push_back(message(i));
      }
      const std::vector<std::string> after = messages_in(inbox);
      ASSERT_EQ(after.size(), c.expected.size()) << read_file(inbox);
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (c.expected[i].empty()) {
          EXPECT_EQ(after[i].rfind("From - ", 0), 0u) << after[i];
          EXPECT_NE(after[i].find("Some text\n"), std::string::npos) << after[i];
          continue;
        }
        EXPECT_EQ(after[i], c.expected[i]) << i;
      }
      // Nothing but the messages: the file is their bytes in order.
      std::string whole;
      for (const std::string& m : after) whole += m;
      EXPECT_EQ(read_file(inbox), whole);
    }
    EXPECT_EQ(serious(lf, &code), c.after);
    EXPECT_EQ(code, c.after.empty() ? 0 : 1);
  }
}

// Damage in a file of CR LF lines: the line ends made keep to the file's.
TEST(repair_damage, line_ends_made_are_the_files_own) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  const auto crlf = [](const std::string& text) {
    std::string out;
    for (const char c : text) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  };
  const std::string m2 = crlf(message(2));
  const std::string m2_cut = m2.substr(0, m2.size() - 5);
  write_file(lf + "/Inbox", crlf("\n") + crlf(message(1)) + m2_cut + std::string(100, '\0') + crlf(message(3)) +
                                crlf(message(4)).substr(0, 20));
  const auto r = run_cli({"--local-folders", lf, "repair"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"),
            crlf(message(1)) + m2_cut + "\r\n" + crlf(message(3)) + crlf(message(4)).substr(0, 20) + "\r\n");
  EXPECT_EQ(serious(lf), (std::multiset<std::string>{"warning no-headers"}));
}

// A "From " in the middle of a line that is text, and one with no header
// lines after it, are no separators: nothing is reported, nothing split.
TEST(repair_damage, from_in_text_is_not_taken_for_a_glued_separator) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  const std::string text = message(1) + "Quoted: From - Mon Jan 07 10:00:00 2019 was the line\nand more text\n" +
                           "Forwarded From someone\nSubject: x\nTo: y\n" + message(2) +
                           "the end From - Mon Jan 07 10:00:00 2019\n";
  write_file(lf + "/Inbox", text);
  EXPECT_EQ(serious(lf), std::multiset<std::string>());
  const auto r = run_cli({"--local-folders", lf, "repair"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), text);
}

}  // namespace
}  // namespace quorvane
