// The ZIP writer: what unzip reads back, the events it fires, and how it
// stops and fails.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "mailbox/io/zip_writer.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>(gen());
  return out;
}

struct zip_writer_test : ::testing::Test {
  testing::scoped_test_env env;
  std::string archive = env.path("out/test.zip");
  void SetUp() override { write_file(env.path("out/.keep"), ""); }
};

TEST_F(zip_writer_test, ArchiveReadsBackByteIdenticalWithEvents) {
  // Text that deflates well across several read blocks, incompressible
  // bytes, an empty file, and a name with a directory and a blank.
  std::string text;
  while (text.size() < 3u * 1024 * 1024 + 17) text += "From - line\r\nSubject: the same again\r\n\r\nbody\r\n";
  const std::string noise = random_bytes(200000, 1);
  write_file(env.path("lf/Inbox"), text);
  write_file(env.path("lf/Inbox.sbd/My Sub"), noise);
  write_file(env.path("lf/Empty"), "");

  zip_writer zip(file_system::real(), archive);
  ASSERT_TRUE(zip.add_entry(env.path("lf/Inbox"), "Inbox"));
  ASSERT_TRUE(zip.add_entry(env.path("lf/Inbox.sbd/My Sub"), "Inbox.sbd/My Sub"));
  ASSERT_TRUE(zip.add_entry(env.path("lf/Empty"), "Empty"));

  std::vector<std::string> events;
  std::vector<int> inbox_progress;
  std::string current;
  zip.on_start_file = [&](const std::string& name) {
    current = name;
    events.push_back("start " + name);
  };
  zip.on_progress = [&](int percent) {
    if (current == "Inbox") inbox_progress.push_back(percent);
    if (percent == 0 || percent == 100) events.push_back(std::to_string(percent));
  };
  std::vector<int> ratios;
  zip.on_end_file = [&](int ratio) {
    ratios.push_back(ratio);
    events.push_back("end");
  };
  ASSERT_TRUE(zip.write_all()) << zip.error();

  const std::vector<std::string> expected{"start Inbox", "0", "100", "end", "start Inbox.sbd/My Sub", "0", "100", "end",
                                          "start Empty", "0", "100", "end"};
  EXPECT_EQ(events, expected);
  // A large file moves the bar in between, always forwards.
  EXPECT_GT(inbox_progress.size(), 2u);
  EXPECT_TRUE(std::is_sorted(inbox_progress.begin(), inbox_progress.end()));
  ASSERT_EQ(ratios.size(), 3u);
  EXPECT_GT(ratios[0], 90);
  EXPECT_LE(ratios[1], 0);  // random bytes do not shrink
  EXPECT_EQ(ratios[2], 0);

  int status = 0;
  shell("unzip -tq " + sh_quote(archive) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell("unzip -Z1 " + sh_quote(archive)), "Inbox\nInbox.sbd/My Sub\nEmpty\n");
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " Inbox"), text);
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " 'Inbox.sbd/My Sub'"), noise);
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " Empty"), "");

  // Private mail in a possibly shared directory.
  struct stat st {};
  ASSERT_EQ(::stat(archive.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(zip.archive_size(), static_cast<std::uint64_t>(st.st_size));

  // The ratio is the one unzip sees (cut to a whole percent).
  const std::string verbose = shell("unzip -v " + sh_quote(archive));
  EXPECT_NE(verbose.find(std::to_string(ratios[0] + 1) + "%"), std::string::npos) << verbose;
}

// Files are deflated in blocks of 1 MiB on several cores and the pieces
// joined into one stream: sizes on and around the block edge, and a file
// whose every block repeats what came just before it (each block is
// deflated on its own, so the joins are where a fault would show).
TEST_F(zip_writer_test, BlockEdgesReadBackByteIdentical) {
  const std::size_t block = 1 << 20;
  std::string text;
  while (text.size() < 3 * block + 100) text += "Subject: line " + std::to_string(text.size() % 977) + "\r\n";
  const std::string pattern = random_bytes(20000, 5);
  std::string repeated;
  while (repeated.size() < 3 * block + 5) repeated += pattern;
  struct sized {
    const char* name;
    std::string content;
  };
  const std::vector<sized> files = {
      {"empty", ""},
      {"one byte", "x"},
      {"one block", text.substr(0, block)},
      {"one block and a byte", text.substr(0, block + 1)},
      {"block less a byte", text.substr(0, block - 1)},
      {"three blocks and more", text},
      // Nothing to compress: libdeflate stores these blocks, which end on
      // a byte boundary where the others end inside a byte.
      {"random", random_bytes(2 * block + 7, 11)},
      {"repeated", repeated},
  };
  zip_writer zip(file_system::real(), archive);
  for (const sized& f : files) {
    write_file(env.path(std::string("lf/") + f.name), f.content);
    ASSERT_TRUE(zip.add_entry(env.path(std::string("lf/") + f.name), f.name));
  }
  std::vector<int> ratios;
  zip.on_end_file = [&](int ratio) { ratios.push_back(ratio); };
  ASSERT_TRUE(zip.write_all()) << zip.error();

  int status = 0;
  shell("unzip -tq " + sh_quote(archive) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  for (const sized& f : files)
    EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " " + sh_quote(f.name)), f.content) << f.name;
  ASSERT_EQ(ratios.size(), files.size());
  // 3 MiB of a 20 KB pattern: each of the three blocks starts without the
  // bytes before it, so holds one copy of the pattern and matches (a match
  // is at most 258 bytes): 96%. A block stored or a join gone wrong would
  // show far less, or fail to read back above.
  EXPECT_GE(ratios.back(), 96);
}

// A store of many small folders goes to the cores as whole files; names
// keep their bytes, and a name that is not ASCII is marked as UTF-8.
TEST_F(zip_writer_test, ManySmallFilesKeepTheirOrderAndBytes) {
  zip_writer zip(file_system::real(), archive);
  std::string expected_names;
  for (int i = 0; i < 300; ++i) {
    const std::string name =
        "Inbox.sbd/" + (i % 50 == 7 ? std::string("Entw\xc3\xbcrfe ") : std::string("f")) + std::to_string(i);
    std::string content = random_bytes(static_cast<std::size_t>(i * 37 % 5000), static_cast<unsigned>(i));
    for (int k = 0; k < i % 40; ++k) content += "From - same text again\r\n";
    write_file(env.path("lf/" + name), content);
    ASSERT_TRUE(zip.add_entry(env.path("lf/" + name), name));
    expected_names += name + "\n";
  }
  int started = 0;
  int ended = 0;
  zip.on_start_file = [&](const std::string&) { ++started; };
  zip.on_end_file = [&](int) {
    ++ended;
    EXPECT_EQ(started, ended);  // each file ends before the next starts
  };
  ASSERT_TRUE(zip.write_all()) << zip.error();
  EXPECT_EQ(ended, 300);
  EXPECT_EQ(shell("unzip -Z1 " + sh_quote(archive)), expected_names);
  int status = 0;
  shell("unzip -tq " + sh_quote(archive) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  shell("cd " + sh_quote(env.path("out")) + " && unzip -q " + sh_quote(archive) + " -d x && diff -r " +
            sh_quote(env.path("lf")) + " x >/dev/null",
        &status);
  EXPECT_EQ(status, 0);

  // General purpose flag bit 11 in each local header: set for the names
  // that are not ASCII only.
  const std::string bytes = read_file(archive);
  int utf8 = 0;
  int plain = 0;
  for (std::size_t at = bytes.find("PK\x03\x04"); at != std::string::npos; at = bytes.find("PK\x03\x04", at + 4)) {
    const auto flags = static_cast<unsigned char>(bytes[at + 6]) | static_cast<unsigned char>(bytes[at + 7]) << 8;
    const std::size_t name_length =
        static_cast<unsigned char>(bytes[at + 26]) | static_cast<unsigned char>(bytes[at + 27]) << 8;
    const std::string name = bytes.substr(at + 30, name_length);
    if (name.rfind("Inbox.sbd/", 0) != 0) continue;  // compressed data that looks like a header
    const bool ascii = name.find("\xc3") == std::string::npos;
    EXPECT_EQ((flags & 0x800) != 0, !ascii) << name;
    ++(ascii ? plain : utf8);
  }
  EXPECT_EQ(utf8, 6);
  EXPECT_EQ(plain, 294);
}

TEST_F(zip_writer_test, OnlyReadableRegularFilesAreAdded) {
  write_file(env.path("lf/Inbox"), "x");
  zip_writer zip(file_system::real(), archive);
  EXPECT_FALSE(zip.add_entry(env.path("lf/missing"), "missing"));
  EXPECT_FALSE(zip.add_entry(env.path("lf"), "lf"));
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::open_read, EACCES, "Inbox");
  zip_writer locked(fs, archive);
  EXPECT_FALSE(locked.add_entry(env.path("lf/Inbox"), "Inbox"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(zip.entry_count() + locked.entry_count(), 0u);
}

TEST_F(zip_writer_test, StopFromAnEventEndsBeforeTheNextFile) {
  write_file(env.path("lf/a"), std::string(3 << 20, 'a'));
  write_file(env.path("lf/b"), "b");
  zip_writer zip(file_system::real(), archive);
  zip.add_entry(env.path("lf/a"), "a");
  zip.add_entry(env.path("lf/b"), "b");
  std::vector<std::string> started;
  int progress_after_stop = 0;
  zip.on_start_file = [&](const std::string& name) { started.push_back(name); };
  zip.on_progress = [&](int percent) {
    if (zip.stopped()) ++progress_after_stop;
    if (percent > 0) zip.stop();
  };
  EXPECT_FALSE(zip.write_all());
  EXPECT_TRUE(zip.stopped());
  EXPECT_TRUE(zip.error().empty());
  EXPECT_EQ(started, std::vector<std::string>{"a"});
  EXPECT_EQ(progress_after_stop, 0);  // the file being compressed is abandoned too
}

// An archive is always a new file: an older one of the same name, or a
// link planted there, stays as it is, and the caller is told the name is taken.
TEST_F(zip_writer_test, NeverWritesOverAnythingAtItsName) {
  write_file(env.path("lf/Inbox"), "new");
  write_file(archive, "old archive");
  const std::string elsewhere = env.path("elsewhere.txt");
  write_file(elsewhere, "precious");
  const std::string linked = env.path("out/linked.zip");
  ASSERT_EQ(::symlink(elsewhere.c_str(), linked.c_str()), 0);

  for (const std::string& name : {archive, linked}) {
    zip_writer zip(file_system::real(), name);
    zip.add_entry(env.path("lf/Inbox"), "Inbox");
    EXPECT_FALSE(zip.write_all());
    EXPECT_TRUE(zip.name_taken());
    EXPECT_FALSE(zip.created());
    EXPECT_EQ(zip.error(), "Cannot create " + name + ": File exists");
    // Another name, and the same writer writes.
    zip.set_archive_name(name + ".2");
    ASSERT_TRUE(zip.write_all()) << zip.error();
    EXPECT_TRUE(zip.created());
    EXPECT_EQ(shell("unzip -p " + sh_quote(name + ".2") + " Inbox"), "new");
  }
  EXPECT_EQ(read_file(archive), "old archive");
  EXPECT_EQ(read_file(elsewhere), "precious");
}

// Every failure names the file and the system's reason.
struct failure_case {
  const char* what;
  testing::fs_op op;
  int err;
  const char* path_part;
  const char* expected;  // with %s for the file named
  bool names_archive;
};

void PrintTo(const failure_case& c, std::ostream* os) { *os << c.what; }

class zip_writer_failure : public zip_writer_test, public ::testing::WithParamInterface<failure_case> {};

TEST_P(zip_writer_failure, ErrorNamesFileAndReason) {
  const failure_case& c = GetParam();
  write_file(env.path("lf/Inbox"), random_bytes(300000, 2));
  testing::failing_file_system fs;
  if (c.op == testing::fs_op::write)
    fs.fail_writes_after(1000, c.err, ".zip");
  else
    fs.fail(c.op, c.err, c.path_part);
  zip_writer zip(fs, archive);
  ASSERT_TRUE(zip.add_entry(env.path("lf/Inbox"), "Inbox"));
  EXPECT_FALSE(zip.write_all());
  EXPECT_FALSE(zip.stopped());
  const std::string named = c.names_archive ? archive : env.path("lf/Inbox");
  EXPECT_EQ(zip.error(), strf(c.expected, named.c_str())) << c.what;
}

INSTANTIATE_TEST_SUITE_P(cases, zip_writer_failure,
                         ::testing::Values(failure_case{"no directory", testing::fs_op::create_new, ENOENT, ".zip",
                                                        "Cannot create %s: No such file or directory", true},
                                           failure_case{"full disk", testing::fs_op::write, ENOSPC, ".zip",
                                                        "Cannot write %s: No space left on device", true},
                                           failure_case{"flush", testing::fs_op::sync, EIO, ".zip",
                                                        "Cannot write %s: Input/output error", true},
                                           failure_case{"bad sector", testing::fs_op::read, EIO, "Inbox",
                                                        "Cannot read %s: Input/output error", false}),
                         [](const ::testing::TestParamInfo<failure_case>& info) {
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace quorvane
