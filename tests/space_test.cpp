// Where the space goes: on a store whose every byte the test wrote, the
// report gives the bytes of deleted messages, duplicate copies and
// attachments (by kind, year and size) exactly, for either kind of line
// end; the operations then free what it said; and it changes no file.

#include "mailbox/ops/space.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mailbox/ops/compact.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/strip.h"
#include "support/store_world.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::store_world;
using testing::write_file;

using text_lines = std::vector<std::string>;

std::int64_t bytes_of(const text_lines& l, const std::string& eol) {
  std::int64_t n = 0;
  for (const auto& line : l) n += static_cast<std::int64_t>(line.size() + eol.size());
  return n;
}

text_lines plain(const std::string& status, const std::string& id, int body_lines) {
  text_lines l{"From - Tue Jun 15 12:00:00 2021",
               "X-Mozilla-Status: " + status,
               "From: Ann <ann@example.org>",
               "Date: Tue, 15 Jun 2021 12:00:00 +0000",
               "Subject: note",
               "Message-ID: " + id,
               ""};
  // One line of text, then empty lines: copies of other lengths are still
  // true copies, which dedupe removes and space counts.
  for (int i = 0; i < body_lines; ++i) l.push_back(i == 0 ? "body line" : "");
  return l;
}

struct attachment_spec {
  std::string type;
  std::string name;
  int lines;  // of 76 bytes
};

// A message of `date` ("" for none) with one part per attachment; `parts`
// gets each attachment's lines as the message holds them.
text_lines with_attachments(const std::string& id, const std::string& date, const std::vector<attachment_spec>& specs,
                            std::vector<text_lines>& parts) {
  text_lines l{"From - Tue Jun 15 12:00:00 2021", "X-Mozilla-Status: 0001", "From: Bob <bob@example.org>"};
  if (!date.empty()) l.push_back("Date: " + date);
  l.insert(l.end(), {"Subject: files", "Message-ID: " + id, "Content-Type: multipart/mixed; boundary=\"B\"", "", "--B",
                     "Content-Type: text/plain", "", "See attached.", ""});
  for (const attachment_spec& s : specs) {
    text_lines part{"Content-Type: " + s.type, "Content-Transfer-Encoding: base64",
                    "Content-Disposition: attachment; filename=\"" + s.name + "\"", ""};
    for (int i = 0; i < s.lines; ++i) part.push_back(std::string(76, 'Q'));
    l.push_back("--B");
    l.insert(l.end(), part.begin(), part.end());
    parts.push_back(part);
  }
  l.insert(l.end(), {"--B--", ""});
  return l;
}

std::int64_t note_bytes(const std::string& name, const std::string& eol) {
  return bytes_of({"Content-Type: text/plain; charset=\"UTF-8\"", "Content-Transfer-Encoding: quoted-printable", "",
                   "Attachment [" + name + "] removed by Thunderbird Quorvane", ""},
                  eol);
}

// What the test wrote, and so knows.
struct known {
  std::int64_t deleted = 0;
  std::int64_t duplicates_inbox = 0;
  std::int64_t duplicates_sub = 0;
  std::map<attachment_kind, std::int64_t> kinds;
  std::map<int, std::int64_t> years;
  std::int64_t attachments = 0;
  std::array<std::int64_t, space_bands.size()> band_frees{};
  std::array<std::int64_t, space_bands.size()> band_count{};
};

known write_store(const std::string& store, const std::string& eol) {
  known k;
  const auto join = [&eol](const text_lines& l) { return testing::lines(l, eol); };
  // Inbox: the largest copy of <a@x> (kept), a deleted message, a smaller
  // copy of it (removed), and three messages with attachments.
  const text_lines kept = plain("0001", "<a@x>", 30);
  const text_lines deleted = plain("0009", "<d@x>", 12);
  const text_lines copy = plain("0001", "<a@x>", 20);
  k.deleted = bytes_of(deleted, eol);
  k.duplicates_inbox = bytes_of(copy, eol);

  std::string inbox = join(kept) + join(deleted) + join(copy);
  struct message_spec {
    std::string date;
    int year;
    std::vector<attachment_spec> specs;
    std::vector<attachment_kind> kinds;
  };
  // 76-byte lines: 1,400 of them pass 100 KiB, 14,000 pass 1 MiB.
  const std::vector<message_spec> messages{
      {"Tue, 15 Jun 2021 12:00:00 +0000",
       2021,
       {{"application/octet-stream", "photo.JPG", 1400}, {"application/pdf", "report", 14000}},
       {attachment_kind::images, attachment_kind::pdf}},
      {"",
       0,
       {{"application/octet-stream", "data.bin", 30}, {"application/zip", "all.zip", 60}},
       {attachment_kind::other, attachment_kind::archives}},
      {"Thu, 15 Jun 2023 12:00:00 +0000",
       2023,
       {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "sheet.xlsx", 2000},
        {"audio/mpeg", "song.mp3", 40}},
       {attachment_kind::office, attachment_kind::media}},
  };
  for (const message_spec& m : messages) {
    std::vector<text_lines> parts;
    inbox += join(with_attachments("<files" + std::to_string(m.year) + "@x>", m.date, m.specs, parts));
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::int64_t bytes = bytes_of(parts[i], eol);
      // The size strip-attachments lists and --min-size compares: the
      // part's lines without their ends.
      const std::int64_t listed = bytes_of(parts[i], "");
      k.kinds[m.kinds[i]] += bytes;
      k.years[m.year] += bytes;
      k.attachments += bytes;
      for (std::size_t b = 0; b < space_bands.size(); ++b) {
        if (listed < space_bands[b]) continue;
        ++k.band_count[b];
        k.band_frees[b] += bytes - note_bytes(m.specs[i].name, eol);
      }
    }
  }
  write_file(store + "/Inbox", inbox);
  // A third, smaller copy in a subfolder: dedupe groups over the whole
  // selection, and the copy counts where it lies.
  const text_lines sub_copy = plain("0001", "<a@x>", 10);
  k.duplicates_sub = bytes_of(sub_copy, eol);
  write_file(store + "/Inbox.sbd/Sub", join(sub_copy));
  write_file(store + "/Inbox.msf", std::string(1234, 'm'));
  write_file(store + "/Inbox.mozmsgs/1.wdseml", std::string(300, 's'));
  write_file(store + "/Inbox.mozmsgs/2.wdseml", std::string(200, 's'));
  return k;
}

std::int64_t file_size(const std::string& path) { return static_cast<std::int64_t>(std::filesystem::file_size(path)); }

// Every file under `dir` with its contents and modification time.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> snapshot(const std::string& dir) {
  std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path().string()] = {read_file(e.path().string()), e.last_write_time()};
  return out;
}

class space_test : public ::testing::TestWithParam<const char*> {};

TEST_P(space_test, gives_the_known_amounts_and_the_operations_free_them) {
  const std::string eol = GetParam();
  store_world w;
  w.ctx.line_ends = line_end_mode::keep;
  const known k = write_store(w.store(), eol);
  mbox_folder& inbox = w.load("Inbox");
  mbox_folder& sub = *find_folder(w.tree, "Inbox/Sub");

  space_report report;
  w.ctx.space = &report;
  const auto before = snapshot(w.env.dir());
  space_folders(w.ctx, inbox, true);
  w.ctx.space = nullptr;
  // Read only: not a byte or a time changed, and no journal was made.
  EXPECT_EQ(snapshot(w.env.dir()), before);
  ASSERT_TRUE(report.complete);
  ASSERT_EQ(report.folders.size(), 2u);
  const space_figures& in = report.folders[0].figures;
  const space_figures& sb = report.folders[1].figures;
  EXPECT_EQ(report.folders[1].folder, &sub);

  EXPECT_EQ(in.file_bytes, file_size(w.inbox()));
  EXPECT_EQ(in.live_bytes + in.deleted_bytes, in.file_bytes);
  EXPECT_EQ(in.deleted_messages, 1);
  EXPECT_EQ(in.deleted_bytes, k.deleted);
  EXPECT_EQ(in.duplicate_messages, 1);
  EXPECT_EQ(in.duplicate_bytes, k.duplicates_inbox);
  EXPECT_EQ(sb.duplicate_bytes, k.duplicates_sub);
  EXPECT_EQ(report.total.duplicate_bytes, k.duplicates_inbox + k.duplicates_sub);
  EXPECT_EQ(in.attachments, 6);
  EXPECT_EQ(in.attachment_bytes, k.attachments);
  for (std::size_t i = 0; i < attachment_kind_count; ++i) {
    const auto kind = static_cast<attachment_kind>(i);
    EXPECT_EQ(in.kind_bytes[i], k.kinds.count(kind) ? k.kinds.at(kind) : 0) << attachment_kind_name(kind);
  }
  EXPECT_EQ(in.year_bytes, k.years);
  EXPECT_EQ(in.band_attachments, k.band_count);
  EXPECT_EQ(in.band_frees, k.band_frees);
  EXPECT_EQ(k.band_count[0], 3);  // the photo, the report and the sheet
  EXPECT_EQ(k.band_count[1], 1);
  EXPECT_EQ(in.index_bytes, 1234);
  EXPECT_EQ(in.search_bytes, 500);
  ASSERT_EQ(report.largest_attachments.size(), 6u);
  EXPECT_EQ(report.largest_attachments[0].name, "report");
  EXPECT_EQ(report.largest_attachments[0].date, "Tue, 15 Jun 2021 12:00:00 +0000");
  EXPECT_EQ(report.largest_attachments[5].name, "data.bin");
  EXPECT_EQ(report.largest_messages.front().subject, "files");
  EXPECT_EQ(report.largest_messages.size(), 6u);  // the live ones of both folders

  // Each operation frees what the report said, to the byte.
  const std::int64_t inbox_size = file_size(w.inbox());
  compact_folders(w.ctx, inbox, false);
  EXPECT_EQ(inbox_size - file_size(w.inbox()), in.deleted_bytes);

  const std::int64_t sizes = file_size(w.inbox()) + file_size(w.store() + "/Inbox.sbd/Sub");
  remove_duplicates(w.ctx, inbox, true);
  compact_folders(w.ctx, inbox, true);
  EXPECT_EQ(sizes - file_size(w.inbox()) - file_size(w.store() + "/Inbox.sbd/Sub"), report.total.duplicate_bytes);

  // --min-size 1M, as the command's filter takes it.
  w.answer = [](select_mode, std::vector<selection_row>& rows) {
    for (selection_row& r : rows) r.ticked = r.part->size >= space_bands[1];
    return true;
  };
  const std::int64_t stripped = file_size(w.inbox());
  remove_attachments(w.ctx, inbox, false);
  EXPECT_EQ(stripped - file_size(w.inbox()), in.band_frees[1]);
}

INSTANTIATE_TEST_SUITE_P(line_ends, space_test, ::testing::Values("\n", "\r\n"),
                         [](const auto& info) { return std::string(info.param[1] == '\n' ? "crlf" : "lf"); });

TEST(space, attachment_kinds_come_from_the_type_then_the_name) {
  const struct {
    const char* type;
    const char* name;
    attachment_kind kind;
  } cases[] = {
      {"image/png", "x.bin", attachment_kind::images},
      {"IMAGE/JPEG", "", attachment_kind::images},
      {"application/pdf", "x", attachment_kind::pdf},
      {"application/msword", "x", attachment_kind::office},
      {"application/vnd.oasis.opendocument.text", "x", attachment_kind::office},
      {"application/x-7z-compressed", "x", attachment_kind::archives},
      {"video/mp4", "x", attachment_kind::media},
      {"application/octet-stream", "Scan.PDF", attachment_kind::pdf},
      {"application/octet-stream", "a.tar.gz", attachment_kind::archives},
      {"application/octet-stream", "notes", attachment_kind::other},
      {"", "clip.mov", attachment_kind::media},
      {"text/plain", "readme.txt", attachment_kind::other},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_of_attachment(c.type, c.name), c.kind) << c.type << " " << c.name;
}

}  // namespace
}  // namespace quorvane
