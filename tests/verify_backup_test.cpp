// Reading a backup archive back against its store: a fresh backup matches,
// a flipped byte is found and its entry named, messages added or removed
// since the backup are named by Message-ID, and folders missing on either
// side are errors.

#include <gtest/gtest.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "discovery/folder_tree.h"
#include "mailbox/io/zip_writer.h"
#include "mailbox/ops/backup.h"
#include "mailbox/checks/verify_backup.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::write_file;

// Where an entry's compressed bytes lie in the archive, and its local header.
struct entry_span {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t header = 0;
};

entry_span compressed_span(const std::string& archive, const std::string& entry) {
  entry_span span;
  unzFile zip = unzOpen64(archive.c_str());
  if (zip == nullptr) return span;
  if (unzLocateFile(zip, entry.c_str(), 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    const std::uint64_t data = unzGetCurrentFileZStreamPos64(zip);
    // The writer gives the local header the same extra field as the directory.
    span = {data, info.compressed_size, data - 30 - info.size_filename - info.size_file_extra};
    unzCloseCurrentFile(zip);
  }
  unzClose(zip);
  return span;
}

void flip_byte(const std::string& path, std::uint64_t offset) {
  std::string bytes = read_file(path);
  ASSERT_LT(offset, bytes.size());
  bytes[offset] = static_cast<char>(bytes[offset] ^ 0x5a);
  write_file(path, bytes);
}

struct verify_backup_test : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("Local Folders");
  std::string out = env.path("out");
  store_maker::manifest made;
  testing::recording_reporter log{1};
  folder_tree tree;
  std::string archive;

  void SetUp() override {
    store_maker::options o;
    o.tree = true;
    o.size = 600u << 10;
    o.seed = 29;
    made = store_maker::make_store(o, lf);
    std::filesystem::create_directories(out);
    rebuild_tree();
    run_context ctx(log);
    ctx.clock = [] { return std::time_t{1700000000}; };
    backup_to_zip(ctx, *tree.root, true, out);
    ASSERT_EQ(ctx.error_count(), 0) << log.text();
    ASSERT_EQ(ctx.made.size(), 1u);
    archive = ctx.made.back();
    log.set_progress_state(PROGRESS_RUNNING);
  }
  void rebuild_tree() {
    testing::recording_reporter quiet{0};
    tree = build_folder_tree(lf, quiet);
  }

  struct result {
    verify_summary summary;
    int errors = 0;
    std::string text;
  };
  result verify(file_system& fs = file_system::real()) {
    testing::recording_reporter r{1};
    run_context ctx(r, fs);
    const verify_summary s = verify_backup(ctx, *tree.root, true, archive);
    return {s, ctx.error_count(), r.text()};
  }
  // A folder as the log names it: "Local Folders/Inbox/Work".
  static std::string shown(const store_maker::folder_entry& f) {
    std::string path = "Local Folders/" + f.path;
    for (std::size_t at; (at = path.find(".sbd/")) != std::string::npos;) path.erase(at, 4);
    return path;
  }
  static bool has(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
  }
};

TEST_F(verify_backup_test, FreshBackupMatchesEveryFolder) {
  ASSERT_GE(made.folders.size(), 3u);
  const result r = verify();
  EXPECT_FALSE(r.summary.failed()) << r.text;
  EXPECT_EQ(r.errors, 0) << r.text;
  EXPECT_EQ(r.summary.identical, static_cast<int>(made.folders.size())) << r.text;
  EXPECT_EQ(r.summary.changed, 0);
  for (const auto& f : made.folders)
    EXPECT_TRUE(has(r.text, "[" + shown(f) + "] is the same as in the archive")) << f.path << "\n" << r.text;
  EXPECT_TRUE(has(r.text, "Verified " + std::to_string(made.folders.size()) +
                              " entries: " + std::to_string(made.folders.size()) +
                              " the same, 0 changed since the backup, 0 damaged; 0 folders missing from the "
                              "store, 0 missing from the archive"))
      << r.text;
}

// One byte of an entry's compressed data or of its header: the inflate
// fails, the CRC disagrees or the header does not match the directory, and
// either way the entry is named and the others are still compared. (A flip
// in the padding bits after the very last code changes nothing that is
// restored, so the last byte is not among the cases.)
TEST_F(verify_backup_test, FlippedByteNamesTheDamagedEntry) {
  const store_maker::folder_entry& folder = made.folders.at(1);
  const std::string entry = "Local Folders/" + folder.path;
  const entry_span span = compressed_span(archive, entry);
  ASSERT_GT(span.size, 64u);
  const std::string pristine = read_file(archive);
  ASSERT_EQ(pristine.compare(span.header, 4, "PK\3\4"), 0);
  struct case_row {
    const char* where;
    std::uint64_t at;
  };
  const case_row cases[] = {
      {"first data byte", span.offset},
      {"a quarter in", span.offset + span.size / 4},
      {"middle", span.offset + span.size / 2},
      {"near the end", span.offset + span.size - 8},
      {"CRC in the local header", span.header + 14},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.where);
    write_file(archive, pristine);
    flip_byte(archive, c.at);
    const result r = verify();
    EXPECT_TRUE(r.summary.failed());
    EXPECT_EQ(r.summary.damaged, 1) << r.text;
    EXPECT_GE(r.errors, 1);
    EXPECT_NE(r.text.find("ERROR: the archive " + archive + " is damaged: entry " + entry + ": "), std::string::npos)
        << r.text;
    EXPECT_EQ(r.summary.identical, static_cast<int>(made.folders.size()) - 1) << r.text;
    EXPECT_EQ(r.text.find("[" + shown(folder) + "] is the same"), std::string::npos) << r.text;
  }
}

// Mail that arrived after the backup is named, a message deleted for good
// since is named as removed, and a message whose flags Thunderbird changed
// in place is neither.
TEST_F(verify_backup_test, MessagesAddedAndRemovedSinceTheBackupAreNamed) {
  const store_maker::folder_entry& grown = made.folders.at(0);
  const store_maker::folder_entry& shrunk = made.folders.at(1);
  const store_maker::folder_entry& flagged = made.folders.at(2);

  std::string text = read_file(lf + "/" + grown.path);
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  // An empty line between the messages, as some writers put one: the last
  // message before it is still the same message.
  text += "\r\n";
  text += testing::lines({"From - Tue Mar  5 09:00:00 2024", "Message-ID: <after-the-backup@example.org>",
                          "Subject: new", "", "arrived later"},
                         "\r\n");
  write_file(lf + "/" + grown.path, text);

  // The shrunk folder loses its last message that has a Message-ID.
  const store_maker::message_entry* gone = nullptr;
  for (const auto& m : shrunk.messages)
    if (!m.message_id.empty() && m.start > shrunk.preamble_lines) gone = &m;
  ASSERT_NE(gone, nullptr);
  std::string s = read_file(lf + "/" + shrunk.path);
  s.erase(gone->offset, gone->bytes);
  write_file(lf + "/" + shrunk.path, s);

  std::string f = read_file(lf + "/" + flagged.path);
  const std::size_t status = f.find("X-Mozilla-Status: 0000");
  ASSERT_NE(status, std::string::npos);
  f.replace(status, 22, "X-Mozilla-Status: 0001");
  write_file(lf + "/" + flagged.path, f);

  const result r = verify();
  EXPECT_FALSE(r.summary.failed()) << r.text;
  EXPECT_EQ(r.errors, 0) << r.text;
  EXPECT_EQ(r.summary.changed, 3) << r.text;
  const std::string g = shown(grown), h = shown(shrunk), k = shown(flagged);
  EXPECT_TRUE(has(r.text, "[" + g + "] changed since the backup: 1 messages added, 0 removed")) << r.text;
  EXPECT_NE(r.text.find("\n  added: Message-ID <after-the-backup@example.org>, digest "), std::string::npos) << r.text;
  EXPECT_TRUE(has(r.text, "[" + h + "] changed since the backup: 0 messages added, 1 removed")) << r.text;
  EXPECT_NE(r.text.find("\n  removed: Message-ID " + gone->message_id + ", digest "), std::string::npos) << r.text;
  EXPECT_TRUE(has(r.text, "[" + k + "] changed since the backup: 0 messages added, 0 removed")) << r.text;
  EXPECT_TRUE(has(r.text, "  the same messages: only flags, line ends or separator lines differ")) << r.text;
}

// A read error while the messages of a changed folder are listed: named,
// counted, and the copy of the archived folder file is not left behind.
TEST_F(verify_backup_test, ReadErrorWhileListingMessagesIsCountedAndLeavesNoCopy) {
  const store_maker::folder_entry& grown = made.folders.at(0);
  write_file(lf + "/" + grown.path, read_file(lf + "/" + grown.path) + "\nFrom - x\nMessage-ID: <x@y>\nA: b\n\nbody\n");
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::read, EIO, ".quorvane-verify-");
  const result r = verify(fs);
  EXPECT_GE(r.errors, 1) << r.text;
  EXPECT_NE(r.text.find("Cannot read "), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("Input/output error"), std::string::npos) << r.text;
  EXPECT_TRUE(has(r.text, "[" + shown(grown) + "] changed since the backup")) << r.text;
  for (const auto& e : std::filesystem::recursive_directory_iterator(env.dir()))
    EXPECT_EQ(e.path().filename().string().rfind(".quorvane-verify-", 0), std::string::npos) << e.path();
}

// A folder gone from the store and one new since the backup: both are
// errors, since the archive no longer restores the store as it is.
TEST_F(verify_backup_test, FoldersMissingOnEitherSideAreErrors) {
  const std::string removed = made.folders.back().path;
  std::filesystem::remove(lf + "/" + removed);
  write_file(lf + "/Later", "From - x\nSubject: later\n\nbody\n");
  rebuild_tree();
  const result r = verify();
  EXPECT_TRUE(r.summary.failed());
  EXPECT_EQ(r.summary.missing_in_store, 1) << r.text;
  EXPECT_EQ(r.summary.missing_in_archive, 1) << r.text;
  EXPECT_EQ(r.errors, 2) << r.text;
  EXPECT_TRUE(has(r.text, "ERROR: [Local Folders/" + removed + "] is in the archive but not in the store (" + lf + "/" +
                              removed + ")"))
      << r.text;
  EXPECT_TRUE(has(r.text, "ERROR: [Local Folders/Later] is in the store but not in the archive")) << r.text;
}

TEST_F(verify_backup_test, AnArchiveThatCannotBeReadIsAnError) {
  const std::string pristine = read_file(archive);
  struct case_row {
    const char* what;
    std::string bytes;  // written over the archive; empty: the archive is removed
    const char* reason;
  };
  const case_row cases[] = {
      {"cut in half", pristine.substr(0, pristine.size() / 2), "not a ZIP archive, or its directory is damaged"},
      {"not a ZIP", "From - x\n", "not a ZIP archive, or its directory is damaged"},
      {"gone", "", "No such file or directory"},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes.empty())
      std::filesystem::remove(archive);
    else
      write_file(archive, c.bytes);
    const result r = verify();
    EXPECT_TRUE(r.summary.unreadable_archive);
    EXPECT_TRUE(r.summary.failed());
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.text.find("ERROR: cannot read the archive " + archive + ": " + c.reason), std::string::npos) << r.text;
  }
}

// The archive read through the file layer: a read error is reported, never
// taken for a matching folder.
TEST_F(verify_backup_test, ArchiveReadErrorIsReported) {
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::read, EIO, ".zip", /*skip=*/3);
  const result r = verify(fs);
  EXPECT_TRUE(r.summary.failed()) << r.text;
  EXPECT_GE(r.errors, 1);
  EXPECT_NE(r.text.find("Input/output error"), std::string::npos) << r.text;
}

// An entry name that would lead outside the store is not followed.
TEST_F(verify_backup_test, EntryNamesOutsideTheStoreAreNotFollowed) {
  write_file(env.path("outside"), "From - x\n\nsecret\n");
  std::filesystem::remove(archive);  // the writer never replaces the fixture's backup
  zip_writer zip(file_system::real(), archive);
  ASSERT_TRUE(zip.add_entry(env.path("outside"), "../outside"));
  ASSERT_TRUE(zip.write_all()) << zip.error();
  const result r = verify();
  EXPECT_TRUE(r.summary.failed());
  EXPECT_NE(r.text.find("entry ../outside: not the name of a folder file"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find("[../outside]"), std::string::npos) << r.text;
}

}  // namespace
}  // namespace quorvane
