// The content digest taken while the scan holds a message must be the one
// read from the file apart, line by line: the duplicate search mixes both
// (a message with a line too long to hold is digested apart), and a
// difference would split true copies or, worse, join different ones.

#include "mailbox/model/content_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/model/scanner.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// A folder text for the scan-against-read-apart comparison; `name` reaches SCOPED_TRACE so a
// failure shows which case it was.
struct folder_case {
  const char* name;
  std::string text;
};

std::string big_line() { return std::string(line_reader::default_max_line + 100, 'x'); }

std::vector<folder_case> folder_cases() {
  const std::string head = "From - Mon Jan 01 00:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <a@x>\n";
  // The cases mix LF, CR LF and mixed or lone CR line ends, a missing final line end, messages
  // with no body, a body line that starts with "From " and text before the first separator.
  return {
      {"lf", head + "Subject: one\n\nbody\n\nmore\n\n\n" + head + "Subject: two\n\nbody\n"},
      {"crlf",
       "From - Mon\r\nSubject: one\r\nReceived: by a\r\n\r\nbody\r\n\r\nend\r\n\r\n"
       "From - Tue\r\nSubject: two\r\n\r\nbody\r\n"},
      {"mixed ends", "From - Mon\nSubject: a\r\n\nline one\r\nline two\nline three\r\n\n\r\n"},
      {"no final line end", head + "\nbody\nlast words"},
      {"headers only", head + "Subject: none\n" + head + "Subject: none"},
      {"empty body", head + "\n\n\n" + head + "\n"},
      {"lone CR in text", head + "\nbo\rdy\r\r\nx\n"},
      {"body From line", head + "\nFrom what I see\nit is fine\n\nFrom - Tue\nFrom: b@x\nSubject: s\n\nnext\n"},
      {"text before the first separator", "stray line\n\n" + head + "\nbody\n"},
      {"line too long to hold", head + "\n" + big_line() + "\nafter\n" + head + "\nshort\n"},
  };
}

// For each case, the folder is scanned with content digests on, then every message is digested
// again from the file, and the two digests must agree on content, left-out headers and byte count.
TEST(content_digest, scan_digest_equals_the_digest_read_apart) {
  scoped_test_env env;
  for (const folder_case& c : folder_cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = env.dir() + "/Inbox";
    write_file(path, c.text);
    mbox_folder folder(nullptr, "Inbox", path);
    recording_reporter log;
    scan_buffers buffers(file_system::real());
    buffers.content_digests = true;
    ASSERT_EQ(scan_folder(log, folder, buffers), "");
    ASSERT_FALSE(folder.messages.empty());

    std::vector<const mbox_message*> all;
    for (const auto& m : folder.messages) all.push_back(m.get());
    std::vector<content_digest> apart;
    std::string error;
    // The loop below pairs apart[i] with all[i], so it relies on digest_messages giving results in
    // the order of `all`.
    ASSERT_TRUE(digest_messages(file_system::real(), folder, all, apart, error)) << error;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      SCOPED_TRACE(i);
      bytes += apart[i].bytes;
      const content_digest* in_scan = all[i]->digest.get();
      // Only the first message of the long-line case holds the big line, so only it lacks a scan
      // digest; its read-apart byte count still goes into the total.
      if (c.text.find(big_line()) != std::string::npos && i == 0) {
        EXPECT_EQ(in_scan, nullptr) << "a message held only in part has no digest from the scan";
        continue;
      }
      ASSERT_NE(in_scan, nullptr);
      EXPECT_TRUE(in_scan->same_content(apart[i]));
      EXPECT_EQ(in_scan->left_out, apart[i].left_out);
      EXPECT_EQ(in_scan->bytes, apart[i].bytes);
    }
    // Every byte from the first separator on belongs to one message.
    EXPECT_EQ(bytes, c.text.size() - c.text.find("From "));
  }
}

// The first two messages differ only in line ends, a repeated status line and trailing blank
// lines; the third differs by one character in the body.
TEST(content_digest, same_content_whatever_the_line_ends_and_trailing_lines) {
  scoped_test_env env;
  const std::string path = env.dir() + "/Inbox";
  write_file(path,
             "From - Mon\nSubject: a\nX-Mozilla-Status: 0001\n\nbody\n\n"
             "From - Tue\r\nSubject: a\r\nX-Mozilla-Status: 0001\r\nX-Mozilla-Status: 0001\r\n\r\nbody\r\n\r\n\r\n"
             "From - Wed\nSubject: a\nX-Mozilla-Status: 0001\n\nbody!\n");
  mbox_folder folder(nullptr, "Inbox", path);
  recording_reporter log;
  scan_buffers buffers(file_system::real());
  buffers.content_digests = true;
  ASSERT_EQ(scan_folder(log, folder, buffers), "");
  ASSERT_EQ(folder.messages.size(), 3u);
  const content_digest& a = *folder.messages[0]->digest;
  const content_digest& b = *folder.messages[1]->digest;
  const content_digest& c = *folder.messages[2]->digest;
  EXPECT_TRUE(a.same_content(b));
  // The extra X-Mozilla-Status line in the second message leaves same_content true, yet differs_in
  // reports a difference for that left-out header kind.
  EXPECT_TRUE(a.differs_in(b, left_out_header::x_mozilla));
  EXPECT_FALSE(a.same_content(c));
}

}  // namespace
}  // namespace quorvane
