// Message boundaries as Thunderbird draws them, through every operation
// that works on whole messages: a body line beginning "From " stays in its
// message, a lone CR starts no line, and a rewrite creates no line start
// Thunderbird did not see. Each folder is written with LF, CR LF and mixed
// line ends and rewritten keeping them, so every message the operation does
// not change must come out byte for byte.

#include <gtest/gtest.h>

#include <algorithm>

#include "mailbox/ops/compact.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/recover.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/strip.h"
#include "support/store_world.h"

namespace quorvane {
namespace {

// The fixtures' copies share a Message-ID but not their text; proposed as
// true copies are, they show where each operation draws the messages.
dedupe_options any_copy() {
  dedupe_options o;
  o.include_different = true;
  return o;
}

using testing::list_names;
using testing::read_file;
using testing::write_file;

using message_lines = std::vector<std::string>;

struct message_spec {
  std::string tag;
  std::vector<std::string> body;
  std::string separator = "From - Mon Jan 01 00:00:00 2024";
  bool folded_first_header = false;
};

// A message Thunderbird reads as one: separator, headers, body; with
// `attachment` the body is the text part of a multipart with a PDF after it.
message_lines build(const message_spec& m, const std::string& status, const std::string& id, bool attachment) {
  message_lines out{m.separator};
  if (m.folded_first_header) {
    out.push_back("Subject: a long subject");
    out.push_back(" folded onto a second line");
  }
  out.push_back("X-Mozilla-Status: " + status);
  out.push_back("From: ann@example.org");
  if (!m.folded_first_header) out.push_back("Subject: " + m.tag);
  out.push_back("Message-ID: <" + id + "@x>");
  if (attachment) {
    out.push_back("Content-Type: multipart/mixed; boundary=\"b1\"");
    out.push_back("");
    out.push_back("--b1");
    out.push_back("Content-Type: text/plain");
    out.push_back("");
    out.insert(out.end(), m.body.begin(), m.body.end());
    out.push_back("--b1");
    out.push_back("Content-Type: application/pdf; name=a.pdf");
    out.push_back("Content-Disposition: attachment; filename=a.pdf");
    out.push_back("");
    out.push_back("JVBERi0xLjQK");
    out.push_back("--b1--");
  } else {
    out.push_back("");
    out.insert(out.end(), m.body.begin(), m.body.end());
  }
  return out;
}

struct folder_case {
  const char* name;
  std::vector<message_spec> messages;
  std::size_t target;  // the message deleted, recovered, kept as the larger copy, stripped
};

const std::vector<folder_case>& cases() {
  static const std::vector<folder_case> all = {
      {"a From line in the first message, no header after it",
       {{"a", {"From what I can see, it works.", "Regards"}}, {"b", {"b text"}}, {"c", {"c text"}}},
       0},
      {"a From line in the middle message, one header-like line after it",
       {{"a", {"a text"}}, {"b", {"From the desk of the editor", "Note: this is prose", "more prose"}}, {"c", {"c"}}},
       1},
      {"a From line in the last message, then an empty line",
       {{"a", {"a text"}}, {"b", {"b text"}}, {"c", {"From here on", "", "the end"}}},
       2},
      {"a From line with two header lines after it is a message",
       {{"a", {"a text"}},
        {"b", {"b text"}, "From someone@else Mon Jan 01 00:00:00 2024"},
        {"c", {"From me, again", "Note: one", "no second"}}},
       2},
      {"a folded header right after a separator",
       {{"a", {"a text"}}, {"b", {"b text"}, "From - Tue Jan 02 00:00:00 2024", true}, {"c", {"c text"}}},
       1},
      {"bare From separators",
       {{"a", {"a text"}, "From "}, {"b", {"From there", "b text"}, "From "}, {"c", {"c text"}, "From "}},
       1},
      {"a lone CR before From lines forges nothing",
       {{"a", {"a text"}},
        {"b",
         {"Hi.\rFrom evil@attacker Mon Jan  1 00:00:00 2024\rFrom: boss@company.example\r"
          "Subject: Please wire the money\r\rPay now."}},
        {"c", {"c text"}}},
       1},
  };
  return all;
}

const char* const eol_names[] = {"LF", "CR LF", "mixed"};

// The folder's text with the line ends of one kind; `at` counts lines over
// the whole folder, so mixed ends alternate across message borders too.
struct folder_text {
  std::vector<std::string> raw;  // each message's bytes
  std::vector<line_no> starts;
  std::string whole() const {
    std::string out;
    for (const auto& r : raw) out += r;
    return out;
  }
};

folder_text render(const std::vector<message_lines>& messages, int eol) {
  folder_text t;
  line_no at = 0;
  for (const auto& m : messages) {
    t.starts.push_back(at + 1);
    std::string bytes;
    for (const auto& l : m) {
      bytes += l + (eol == 0 ? "\n" : eol == 1 ? "\r\n" : at % 2 == 0 ? "\r\n" : "\n");
      ++at;
    }
    t.raw.push_back(bytes);
  }
  return t;
}

struct boundary_world : testing::store_world {
  boundary_world() {
    ctx.line_ends = line_end_mode::keep;
    // Every row offered is ticked, except for duplicates, where the
    // dialog's proposal stands.
    answer = [](select_mode m, std::vector<selection_row>& rows) {
      if (m != SELECT_KEEP)
        for (auto& r : rows) r.ticked = true;
      return true;
    };
  }
  std::vector<line_no> starts_after_scan() {
    mbox_folder& f = load();
    scan_folders(ctx, f, false);
    std::vector<line_no> out;
    for (const auto& m : f.messages) out.push_back(m->start_line);
    return out;
  }
};

std::vector<message_lines> messages_of(const folder_case& c, std::size_t deleted, bool attachment_on_target) {
  std::vector<message_lines> out;
  for (std::size_t i = 0; i < c.messages.size(); ++i)
    out.push_back(
        build(c.messages[i], i == deleted ? "0009" : "0001", c.messages[i].tag, attachment_on_target && i == c.target));
  return out;
}

TEST(boundaries, every_operation_works_on_the_messages_thunderbird_sees) {
  for (const folder_case& c : cases()) {
    for (int eol = 0; eol < 3; ++eol) {
      SCOPED_TRACE(std::string(c.name) + " (" + eol_names[eol] + ")");

      // Scan: Thunderbird's count and start lines.
      {
        boundary_world w;
        const folder_text t = render(messages_of(c, SIZE_MAX, false), eol);
        write_file(w.inbox(), t.whole());
        EXPECT_EQ(w.starts_after_scan(), t.starts);
      }

      // Compaction drops the whole deleted message and leaves every other
      // one as it was.
      {
        boundary_world w;
        const folder_text t = render(messages_of(c, c.target, false), eol);
        write_file(w.inbox(), t.whole());
        compact_folders(w.ctx, w.load(), false);
        std::string kept;
        for (std::size_t i = 0; i < t.raw.size(); ++i)
          if (i != c.target) kept += t.raw[i];
        EXPECT_EQ(read_file(w.inbox()), kept);
        EXPECT_EQ(w.starts_after_scan().size(), c.messages.size() - 1);
      }

      // Undelete recovers the whole message, only its status changed.
      {
        boundary_world w;
        const folder_text t = render(messages_of(c, c.target, false), eol);
        write_file(w.inbox(), t.whole());
        recover_folders(w.ctx, w.load(), false);
        const auto made = list_names(w.store() + "/Inbox.sbd");
        ASSERT_EQ(made.size(), 1u);
        std::string want = t.raw[c.target];
        want.replace(want.find("X-Mozilla-Status: 0009"), 22, "X-Mozilla-Status: 0001");
        EXPECT_EQ(read_file(w.store() + "/Inbox.sbd/" + made[0]), want);
        EXPECT_EQ(read_file(w.inbox()), t.whole());
      }

      // Duplicates: a short copy of the target is marked, the target (the
      // larger copy, as a whole) is kept; nothing else changes.
      {
        boundary_world w;
        std::vector<message_lines> ms = messages_of(c, SIZE_MAX, false);
        ms.push_back(build({"copy", {"short"}}, "0001", c.messages[c.target].tag, false));
        const folder_text t = render(ms, eol);
        write_file(w.inbox(), t.whole());
        remove_duplicates(w.ctx, w.load(), false, any_copy());
        std::string want = t.whole();
        const std::size_t copy_at = want.size() - t.raw.back().size();
        want.replace(want.find("X-Mozilla-Status: 0001", copy_at), 22, "X-Mozilla-Status: 0009");
        EXPECT_EQ(read_file(w.inbox()), want);
        EXPECT_EQ(w.ctx.done_count, 1);
        EXPECT_EQ(w.starts_after_scan(), t.starts);
      }

      // Attachment removal: the target's PDF becomes the note, its body
      // and every other message stay, and so does the count.
      {
        boundary_world w;
        const folder_text t = render(messages_of(c, SIZE_MAX, true), eol);
        write_file(w.inbox(), t.whole());
        remove_attachments(w.ctx, w.load(), false);
        const std::string after = read_file(w.inbox());
        std::string before_target;
        std::string after_target;
        for (std::size_t i = 0; i < t.raw.size(); ++i)
          (i < c.target ? before_target : after_target) += i == c.target ? "" : t.raw[i];
        EXPECT_EQ(after.substr(0, before_target.size()), before_target);
        ASSERT_GE(after.size(), after_target.size());
        EXPECT_EQ(after.substr(after.size() - after_target.size()), after_target);
        EXPECT_NE(after.find("Attachment [a.pdf] removed by"), std::string::npos);
        EXPECT_EQ(after.find("JVBERi0xLjQK"), std::string::npos);
        EXPECT_EQ(w.starts_after_scan().size(), c.messages.size());
      }
    }
  }
}

// The forged-message folder of a lone CR: whatever rewrites it, in either
// line-end mode, the lone CRs stay lone and the folder keeps its count.
TEST(boundaries, a_forged_message_behind_lone_crs_never_becomes_one) {
  const folder_case& forged = cases().back();
  ASSERT_NE(std::string(forged.name).find("lone CR"), std::string::npos);
  for (const line_end_mode mode : {line_end_mode::keep, line_end_mode::crlf}) {
    SCOPED_TRACE(mode == line_end_mode::keep ? "keep" : "crlf");
    const auto check = [&](boundary_world& w, std::size_t count) {
      const std::string after = read_file(w.inbox());
      EXPECT_NE(after.find("Hi.\rFrom evil@attacker"), std::string::npos);
      EXPECT_EQ(after.find("\nFrom evil@attacker"), std::string::npos);
      EXPECT_EQ(w.starts_after_scan().size(), count);
    };
    {  // compaction of another message
      boundary_world w;
      w.ctx.line_ends = mode;
      write_file(w.inbox(), render(messages_of(forged, 0, false), 0).whole());
      compact_folders(w.ctx, w.load(), false);
      check(w, 2);
    }
    {  // duplicate removal
      boundary_world w;
      w.ctx.line_ends = mode;
      std::vector<message_lines> ms = messages_of(forged, SIZE_MAX, false);
      ms.push_back(build({"copy", {"x"}}, "0001", "a", false));
      write_file(w.inbox(), render(ms, 0).whole());
      remove_duplicates(w.ctx, w.load(), false, any_copy());
      EXPECT_EQ(w.ctx.done_count, 1);
      check(w, 4);
    }
    {  // attachment removal in the forged message itself
      boundary_world w;
      w.ctx.line_ends = mode;
      write_file(w.inbox(), render(messages_of(forged, SIZE_MAX, true), 0).whole());
      remove_attachments(w.ctx, w.load(), false);
      EXPECT_EQ(w.ctx.done_count, 1);
      check(w, 3);
    }
  }
}

// Compaction after Thunderbird deleted the message with the body "From "
// line: the message before stays byte for byte, the deleted one goes whole.
TEST(boundaries, compaction_drops_the_whole_message_with_a_body_from_line) {
  boundary_world w;
  const std::vector<message_lines> ms = {
      build({"first", {"first text"}}, "0001", "1", false),
      build({"second", {"Hello,", "From the desk of the editor", "the rest of the letter", "Bye"}}, "0009", "2", false),
      build({"third", {"third text"}}, "0001", "3", false),
  };
  const folder_text t = render(ms, 1);
  write_file(w.inbox(), t.whole());
  compact_folders(w.ctx, w.load(), false);
  EXPECT_EQ(read_file(w.inbox()), t.raw[0] + t.raw[2]);
}

// Lines a rewrite makes from message data never start a message: a note
// quoting a header line that begins "From " quotes it once more.
TEST(boundaries, a_written_line_from_message_data_never_begins_with_from) {
  EXPECT_EQ(from_quoted("From x"), ">From x");
  EXPECT_EQ(from_quoted(">>From x"), ">>>From x");
  EXPECT_EQ(from_quoted("From:x"), "From:x");
  EXPECT_EQ(from_quoted(">Fromage"), ">Fromage");
  EXPECT_EQ(from_quoted(""), "");
}

}  // namespace
}  // namespace quorvane
