// The store check: every kind of damage the generator can do is found, as
// what it is and where it is, and an undamaged store gives no error or
// warning; long lines, many faults and read errors are handled.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "discovery/folder_tree.h"
#include "mailbox/model/msf_index.h"
#include "mailbox/checks/health_check.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"
#include "tools/make_store/damage.h"

namespace quorvane {
namespace {

using testing::list_names;
using testing::read_file;
using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Findings of these severities as "severity kind", sorted.
std::multiset<std::string> serious(const check_result& r) {
  std::multiset<std::string> out;
  for (const finding& f : r.findings)
    if (f.severity != finding_severity::note)
      out.insert(std::string(finding_severity_name(f.severity)) + " " + finding_kind_id(f.kind));
  return out;
}

const finding* find_kind(const check_result& r, const std::string& id) {
  for (const finding& f : r.findings)
    if (id == finding_kind_id(f.kind)) return &f;
  return nullptr;
}

// The store's one folder file and the directory it lies in, checked as
// the command checks them.
check_result check_store(const std::string& lf) {
  check_result r;
  check_folder_file(file_system::real(), lf + "/Inbox", "Inbox", check_options(), r);
  check_leftovers(file_system::real(), lf, "", check_options(), r);
  return r;
}

struct damage_case {
  std::string kind;
  std::string severity;          // of the finding at the damage
  std::set<std::string> others;  // further errors and warnings it brings, "severity kind"
};

TEST(health_check, each_damage_kind_is_found_where_the_generator_put_it) {
  const std::vector<damage_case> table{
      {"first-line", "error", {}},
      {"nul-run", "error", {}},
      {"index-offset", "error", {}},
      {"index-extent", "error", {}},
      {"lone-cr", "warning", {}},
      {"mixed-line-ends", "warning", {}},
      {"header-not-ended", "warning", {}},
      {"no-headers", "warning", {}},
      {"duplicate-status", "warning", {}},
      {"bad-status", "warning", {}},
      {"no-final-line-end", "warning", {}},
      {"body-from", "note", {}},
      {"bare-separator", "note", {}},
      {"index-stale", "note", {}},
      {"index-only-state", "note", {}},
      {"thunderbird-temp", "warning", {}},
      {"restore-leftover", "warning", {}},
      {"empty-sbd", "note", {}},
      {"orphan-msf", "note", {}},
      {"glued-separator", "error", {}},
      {"not-mail", "error", {}},
  };
  // The table covers every kind the generator offers, and each is a kind check reports.
  std::set<std::string> covered;
  for (const damage_case& c : table) covered.insert(c.kind);
  std::set<std::string> ids;
  for (finding_kind k : all_finding_kinds()) ids.insert(finding_kind_id(k));
  for (const std::string& kind : store_maker::damage_kinds()) {
    EXPECT_EQ(covered.count(kind), 1u) << kind;
    EXPECT_EQ(ids.count(kind), 1u) << kind;
  }

  for (const auto eol : {store_maker::line_end::crlf, store_maker::line_end::lf}) {
    for (const damage_case& c : table) {
      SCOPED_TRACE(c.kind + (eol == store_maker::line_end::lf ? " (LF)" : " (CR LF)"));
      scoped_test_env env;
      store_maker::options o;
      o.size = 200 << 10;
      o.seed = 7;
      o.eol = eol;
      o.odd_ratio = 0;
      const std::string lf = env.path("lf");
      const store_maker::manifest m = store_maker::make_store(o, lf + "/Inbox");
      // Undamaged, the store has nothing to complain about.
      ASSERT_EQ(serious(check_store(lf)), std::multiset<std::string>());

      const store_maker::damage_entry d = store_maker::apply_damage(c.kind, o, lf + "/Inbox", m);
      const check_result r = check_store(lf);
      std::multiset<std::string> expected(c.others.begin(), c.others.end());
      if (c.severity != "note") expected.insert(c.severity + " " + c.kind);
      EXPECT_EQ(serious(r), expected);
      const finding* f = find_kind(r, c.kind);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(finding_severity_name(f->severity), c.severity);
      EXPECT_EQ(f->file, lf + "/" + d.file);
      EXPECT_EQ(f->line, d.line);
      EXPECT_EQ(f->offset, d.offset);
      EXPECT_EQ(f->length, d.length);
      EXPECT_FALSE(f->text.empty());
      EXPECT_FALSE(f->action.empty());
    }
  }
}

// Thunderbird's index of a folder whose tags outgrew X-Mozilla-Keys: the
// file is complete, but the index holds what a rebuilt index would lose.
TEST(health_check, tags_only_the_index_holds_are_a_note) {
  scoped_test_env env;
  const std::string tags = std::string(QUORVANE_FIXTURES) + "/thunderbird-index/many-tags/Tags";
  const std::string lf = env.path("lf");
  write_file(lf + "/Tags", read_file(tags));
  write_file(lf + "/Tags.msf", read_file(tags + ".msf"));
  msf_index index;
  std::string error;
  ASSERT_TRUE(parse_msf_index(read_file(tags + ".msf"), index, error)) << error;
  struct utimbuf times {};
  times.actime = times.modtime = static_cast<time_t>(index.folder_date);
  ASSERT_EQ(utime((lf + "/Tags").c_str(), &times), 0);

  check_result r;
  check_folder_file(file_system::real(), lf + "/Tags", "Tags", check_options(), r);
  EXPECT_EQ(r.count(finding_severity::error), 0);
  const finding* only = find_kind(r, "index-only-state");
  ASSERT_NE(only, nullptr);
  EXPECT_EQ(only->severity, finding_severity::note);
  EXPECT_NE(only->text.find("tags"), std::string::npos) << only->text;
}

// An index Thunderbird wrote for its file: it matches, and the messages it
// no longer lists (deleted there, not compacted) are a note, not an error.
TEST(health_check, an_index_thunderbird_wrote_matches_its_file) {
  scoped_test_env env;
  const std::string foreign = std::string(QUORVANE_FIXTURES) + "/thunderbird-index/foreign-store/Foreign";
  const std::string lf = env.path("lf");
  write_file(lf + "/Foreign", read_file(foreign));
  write_file(lf + "/Foreign.msf", read_file(foreign + ".msf"));
  msf_index index;
  std::string error;
  ASSERT_TRUE(parse_msf_index(read_file(foreign + ".msf"), index, error)) << error;
  struct utimbuf times {};
  times.actime = times.modtime = static_cast<time_t>(index.folder_date);
  ASSERT_EQ(utime((lf + "/Foreign").c_str(), &times), 0);

  check_result r;
  check_folder_file(file_system::real(), lf + "/Foreign", "Foreign", check_options(), r);
  EXPECT_EQ(r.count(finding_severity::error), 0);
  const finding* unlisted = find_kind(r, "index-only-state");
  ASSERT_NE(unlisted, nullptr);
  EXPECT_EQ(unlisted->count, 4u);  // the file's 9 messages, the index's 5

  // One message moved by a byte, the file's size and time kept: the index
  // now points into the middle of a message.
  std::string text = read_file(lf + "/Foreign");
  const std::size_t second = text.find("\nFrom ", 1) + 1;
  text.insert(second, "x");
  text.erase(text.size() - 1);
  write_file(lf + "/Foreign", text);
  ASSERT_EQ(utime((lf + "/Foreign").c_str(), &times), 0);
  check_result moved;
  check_folder_file(file_system::real(), lf + "/Foreign", "Foreign", check_options(), moved);
  const finding* wrong = find_kind(moved, "index-offset");
  ASSERT_NE(wrong, nullptr);
  EXPECT_EQ(wrong->offset, index.messages[1].offset);
  // The line that byte falls in: the moved message's "From " line, now one byte on.
  const std::string before = text.substr(0, index.messages[1].offset);
  EXPECT_EQ(wrong->line, std::count(before.begin(), before.end(), '\n') + 1);
  EXPECT_EQ(find_kind(moved, "index-only-state"), nullptr);
}

// A NUL run longer than the reader holds of a line, at the end of a file
// that has no final line end: one finding with its whole extent.
TEST(health_check, a_nul_run_beyond_the_longest_line_held_is_measured_whole) {
  scoped_test_env env;
  const std::string head = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n";
  const std::size_t run = (3 << 20) + 5;
  write_file(env.path("Inbox"), head + "tail" + std::string(run, '\0'));
  check_result r;
  check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", check_options(), r);
  EXPECT_EQ(serious(r), (std::multiset<std::string>{"error nul-run", "warning no-final-line-end"}));
  const finding* f = find_kind(r, "nul-run");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->offset, head.size() + 4);
  EXPECT_EQ(f->length, run);
  EXPECT_EQ(f->line, 5);
  EXPECT_EQ(r.bytes, head.size() + 4 + run);
}

// Message boundaries are Thunderbird's: a "From " line is a separator only
// with two header lines after it; a lone CR starts no line, so a "From "
// after one is no separator either.
TEST(health_check, boundaries_and_headers_as_thunderbird_reads_them) {
  scoped_test_env env;
  write_file(env.path("Inbox"), testing::lines({
                                    "From - Mon Jan  1 00:00:00 2024",
                                    "Subject: one",
                                    "X-Mozilla-Status: 0001",
                                    "",
                                    "From here on a body line.",
                                    "text\rFrom - Mon Jan  1 00:00:00 2024",
                                    "From - Mon Jan  1 00:00:00 2024",
                                    "Subject: two",
                                    "X-Mozilla-Status: 01",
                                    "X-Mozilla-Status: 0001",
                                    "  folded: not a field",
                                    "",
                                    "body",
                                }));
  write_file(env.path("Inbox.msf"), "not Mork");
  check_options small;
  small.large_folder = 100;  // the size from which a folder is large, made small
  check_result r;
  check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", small, r);
  EXPECT_EQ(serious(r),
            (std::multiset<std::string>{"warning bad-status", "warning duplicate-status", "warning lone-cr"}));
  const finding* large = find_kind(r, "large-folder");
  ASSERT_NE(large, nullptr);
  // The note names the command that cuts such a folder down.
  EXPECT_NE(large->action.find("split cuts it into folders"), std::string::npos) << large->action;
  EXPECT_NE(find_kind(r, "index-damaged"), nullptr);
  const finding* body = find_kind(r, "body-from");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->line, 5);
  EXPECT_EQ(find_kind(r, "bad-status")->line, 9);
  EXPECT_EQ(find_kind(r, "duplicate-status")->line, 10);
  EXPECT_EQ(find_kind(r, "lone-cr")->line, 6);
}

// Whether a folder file holds mail at all: an image, an archive, text
// without a header field or binary data is one finding and nothing else;
// NUL bytes (what a crash leaves) and a damaged start are not reasons.
TEST(health_check, a_file_that_holds_no_mail_is_one_finding) {
  std::string random;
  std::uint32_t x = 1;
  for (int i = 0; i < 70000; ++i) {
    x = x * 1103515245 + 12345;
    random += static_cast<char>((x >> 16) & 0xFF);
  }
  const std::string mail = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n";
  struct row {
    std::string name, text;
    std::string why;  // in the finding's text; "" for mail
  };
  const std::vector<row> table{
      {"JPEG", std::string("\xFF\xD8\xFF\xE0", 4) + random, "as a JPEG image does"},
      {"PNG", std::string("\x89PNG\r\n\x1A\n", 8) + random, "as a PNG image does"},
      {"ZIP holding mail", std::string("PK\x03\x04", 4) + mail + random, "as a ZIP archive does"},
      {"PDF", "%PDF-1.4\n" + random, "as a PDF document does"},
      {"gzip", std::string("\x1F\x8B\x08", 3) + random, "as a gzip file does"},
      {"binary without a signature", "x" + random, "hold no \"From \" line"},
      {"text without headers", "Dear diary,\n\ntoday nothing happened.\n", "no \"From \" line and no header field"},
      {"mail", mail, ""},
      {"NUL bytes alone", std::string(10000, '\0'), ""},
      {"blank lines alone", "\n  \n\t\n", ""},
      {"empty", "", ""},
      {"headers without a separator", "Subject: lost its separator\nTo: b\n\nbody\n", ""},
      {"NULs, then mail", std::string(100000, '\0') + "\n" + mail, ""},
      {"text, then mail", "This text stands before the first message.\n" + mail, ""},
  };
  for (const row& c : table) {
    SCOPED_TRACE(c.name);
    scoped_test_env env;
    write_file(env.path("Inbox"), c.text);
    check_result r;
    check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", check_options(), r);
    const finding* f = find_kind(r, "not-mail");
    if (c.why.empty()) {
      EXPECT_EQ(f, nullptr) << f->text;
      continue;
    }
    ASSERT_EQ(r.findings.size(), 1u) << (r.findings.empty() ? "" : r.findings.back().text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->severity, finding_severity::error);
    EXPECT_NE(f->text.find(c.why), std::string::npos) << f->text;
    EXPECT_EQ(r.folders, 1);
  }
}

// A "From " separator that does not start its line hides its message in
// the one before: after NUL bytes, or glued onto a line cut short, with
// header lines after it; never a "From " in text.
TEST(health_check, a_separator_glued_onto_the_line_before_is_an_error) {
  const std::string m2 = "From - Mon Jan 07 10:00:00 2019\nSubject: two\nTo: b\n\nbody two\n";
  const std::string head = "From - Mon Jan 07 09:00:00 2019\nSubject: one\nTo: b\n\nbody one\n";
  struct row {
    std::string name, text;
    std::int64_t line;     // of the glued separator; 0: none
    std::uint64_t column;  // its place in that line
    bool in_header;
  };
  const std::vector<row> table{
      {"after NULs, mid-line", head + "cut sho" + std::string(50, '\0') + m2, 6, 57, false},
      {"after NULs at the start of a line", head + std::string(50, '\0') + m2, 6, 50, false},
      {"mid-line, no NULs", head + "cut sho" + m2, 6, 7, false},
      {"in a header block", "From - Mon Jan 07 09:00:00 2019\nSubject: o" + std::string(9, '\0') + m2, 2, 19, true},
      {"in the first header line after a separator", head + "From - Mon Jan 07 09:30:00 2019\nSubject: tw" + m2, 7, 11,
       true},
      {"a folded header line after it", head + "x" + m2.substr(0, 45) + "  folded\nTo: b\n\nbody\n", 6, 1, false},
      {"sentence", head + "see From - Mon Jan 07 10:00:00 2019 above\nand more\n", 0, 0, false},
      {"no header lines after it", head + "text From - Mon Jan 07 10:00:00 2019\nbody text\nmore\n", 0, 0, false},
      {"no date", head + "cut From someone else\nSubject: two\nTo: b\n", 0, 0, false},
      {"behind a lone CR", head + "text\rFrom - Mon Jan 07 10:00:00 2019\nSubject: x\nTo: y\n", 6, 5, false},
  };
  for (const row& c : table) {
    SCOPED_TRACE(c.name);
    scoped_test_env env;
    write_file(env.path("Inbox"), c.text);
    check_result r;
    check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", check_options(), r);
    const finding* f = find_kind(r, "glued-separator");
    if (c.line == 0) {
      EXPECT_EQ(f, nullptr) << f->text;
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->severity, finding_severity::error);
    EXPECT_EQ(f->line, c.line);
    EXPECT_EQ(f->column, c.column);
    EXPECT_EQ(f->in_header_block, c.in_header);
    EXPECT_EQ(c.text.substr(f->offset, 5), "From ");
  }
}

// An index file of 0 bytes is an index that holds nothing, not a missing one.
TEST(health_check, an_empty_index_is_named_as_such) {
  scoped_test_env env;
  write_file(env.path("Inbox"), "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n");
  write_file(env.path("Inbox.msf"), "");
  check_result r;
  check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", check_options(), r);
  EXPECT_EQ(find_kind(r, "index-missing"), nullptr);
  const finding* f = find_kind(r, "index-damaged");
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f->text.find("empty"), std::string::npos) << f->text;
}

// A file full of faults lists the first of each kind and counts the rest.
TEST(health_check, many_faults_of_one_kind_are_counted_past_the_limit) {
  scoped_test_env env;
  std::string text = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\n";
  for (int i = 0; i < 150; ++i) text += std::string("x\0y\n", 4);
  write_file(env.path("Inbox"), text);
  check_result r;
  check_folder_file(file_system::real(), env.path("Inbox"), "Inbox", check_options(), r);
  EXPECT_EQ(std::count_if(r.findings.begin(), r.findings.end(),
                          [](const finding& f) { return f.kind == finding_kind::nul_run; }),
            100);
  const finding* more = find_kind(r, "more");
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(more->count, 50u);
  EXPECT_EQ(more->severity, finding_severity::error);
}

// A folder that cannot be read is an error of the run, named; the others
// are still checked.
TEST(health_check, a_folder_that_cannot_be_read_is_logged_and_the_rest_checked) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n");
  write_file(lf + "/Trash", "Subject: not a separator\n");
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::read, EIO, "/Inbox");
  recording_reporter log;
  run_context ctx(log, fs);
  folder_tree tree = build_folder_tree(lf, log, fs);
  const check_result r = check_folders(ctx, *tree.root, true);
  EXPECT_EQ(ctx.error_count(), 1);
  EXPECT_NE(log.text().find("Cannot read"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find(lf + "/Inbox"), std::string::npos) << log.text();
  EXPECT_EQ(serious(r), (std::multiset<std::string>{"error first-line"}));
}

// What interrupted runs and removed folders leave beside the folders, and
// what is no leftover: a folder's own index, a subfolder directory in use.
TEST(health_check, leftovers_beside_the_folders) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  const std::string message = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n";
  write_file(lf + "/Inbox", message);
  write_file(lf + "/Inbox.msf", "");
  write_file(lf + "/Inbox.sbd/Work", message);
  write_file(lf + "/nstmp-3", message);
  write_file(lf + "/.compact-temp/Inbox.original", message);
  write_file(lf + "/.compact-temp/Inbox.compacting", "");
  write_file(lf + "/.Inbox_replaced_2024_01_01_00_00_00", message);
  write_file(lf + "/Gone.msf", "");
  std::filesystem::create_directories(lf + "/Old.sbd");
  check_result r;
  check_leftovers(file_system::real(), lf, "", check_options(), r);
  std::multiset<std::string> found;
  for (const finding& f : r.findings)
    found.insert(std::string(finding_kind_id(f.kind)) + " " + f.file.substr(lf.size()));
  EXPECT_EQ(found, (std::multiset<std::string>{
                       "thunderbird-temp /nstmp-3",
                       "thunderbird-temp /.compact-temp/Inbox.original",
                       "thunderbird-temp /.compact-temp/Inbox.compacting",
                       "restore-leftover /.Inbox_replaced_2024_01_01_00_00_00",
                       "orphan-msf /Gone.msf",
                       "empty-sbd /Old.sbd",
                   }));
}

// Kept originals are a note once they are older than 30 days, with their
// number and total size.
TEST(health_check, kept_originals_older_than_30_days) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  store_maker::options o;
  o.size = 100 << 10;
  o.deleted_ratio = 0.5;
  store_maker::make_store(o, lf + "/Inbox");
  const std::uint64_t size = std::filesystem::file_size(lf + "/Inbox");
  const auto compacted = testing::run_cli({"--local-folders", lf, "compact"});
  ASSERT_EQ(compacted.exit_code, 0) << compacted.out << compacted.err;

  for (const int days : {29, 31}) {
    SCOPED_TRACE(days);
    recording_reporter log;
    run_context ctx(log);
    const std::time_t now = std::time(nullptr);
    ctx.clock = [now, days] { return now + days * 86400; };
    ctx.journal_directory = platform::data_dir();
    folder_tree tree = build_folder_tree(lf, log);
    const check_result r = check_folders(ctx, *tree.root, true);
    const finding* old = find_kind(r, "old-originals");
    if (days == 29) {
      EXPECT_EQ(old, nullptr);
      continue;
    }
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->severity, finding_severity::note);
    EXPECT_EQ(old->count, 1u);
    EXPECT_EQ(old->length, size);
  }
}

// A cancel (Ctrl-C) stops inside a large folder, not after it, and what was
// not read is not judged.
TEST(health_check, a_cancel_stops_within_a_folder) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  std::string text = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\n";
  for (int i = 0; i < 5000; ++i) text += "body line\n";
  write_file(lf + "/Inbox", text + "no line end");
  write_file(lf + "/Trash", "not a separator\n");
  recording_reporter log;
  run_context ctx(log);
  folder_tree tree = build_folder_tree(lf, log);
  log.cancel_after_pumps = log.pumps + 3;
  const check_result r = check_folders(ctx, *tree.root, true);
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.folders, 0);
  EXPECT_TRUE(r.findings.empty());
}

}  // namespace
}  // namespace quorvane
