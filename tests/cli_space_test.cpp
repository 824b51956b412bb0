// quorvane-cli space on a generated store: the deleted bytes are those the
// generator wrote, each projected saving is what the operation then frees
// (within 1 %), and the plain report fits 80 columns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/json_reader.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

namespace quorvane {
namespace {

using testing::json_value;
using testing::run_cli;
using testing::scoped_test_env;

std::int64_t number(const json_value& v, const std::string& key) {
  const auto at = v.members.find(key);
  if (at == v.members.end()) throw std::runtime_error("no key " + key);
  return static_cast<std::int64_t>(at->second.num);
}

// Bytes of every regular file below `dir`.
std::int64_t bytes_below(const std::string& dir) {
  std::int64_t sum = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) sum += static_cast<std::int64_t>(e.file_size());
  return sum;
}

struct cli_space : ::testing::Test {
  scoped_test_env env;
  std::string store() const { return env.path("lf"); }
  store_maker::manifest made;

  void SetUp() override {
    store_maker::options o;
    o.tree = true;
    o.size = 6u << 20;
    o.seed = 36;
    o.eol = store_maker::line_end::lf;
    o.dup_ratio = 0.1;
    o.attach_ratio = 0.4;
    // No text before a first message, every last line ended: the amounts
    // the manifest gives are then whole messages.
    o.odd_ratio = 0;
    made = store_maker::make_store(o, store());
  }

  testing::cli_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", store(), "--backup-mode", "temp"});
    return run_cli(args);
  }

  json_value space() {
    const auto r = run({"--json", "space"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return testing::read_json(r.out);
  }
  std::int64_t folder_bytes() { return number(space().members.at("total"), "size"); }
};

void expect_within_one_percent(std::int64_t projected, std::int64_t freed, const char* what) {
  EXPECT_GT(projected, 0) << what;
  EXPECT_LE(std::llabs(projected - freed), projected / 100)
      << what << ": projected " << projected << ", freed " << freed;
}

TEST_F(cli_space, projections_match_what_the_operations_free) {
  json_value doc = space();
  const json_value& total = doc.members.at("total");
  // The deleted messages are the generator's, to the byte, in every folder.
  std::int64_t deleted = 0;
  for (const auto& f : made.folders)
    for (const auto& m : f.messages)
      if (m.deleted) deleted += static_cast<std::int64_t>(m.bytes);
  EXPECT_EQ(number(total, "deleted_bytes"), deleted);
  std::int64_t all = 0;
  for (const auto& f : made.folders) all += static_cast<std::int64_t>(f.bytes);
  EXPECT_EQ(number(total, "size"), all);
  EXPECT_EQ(number(total, "live_bytes") + number(total, "deleted_bytes"), all);
  std::int64_t by_kind = 0;
  for (const auto& [kind, bytes] : total.members.at("attachment_kinds").members) by_kind += bytes.num;
  EXPECT_EQ(by_kind, number(total, "attachment_bytes"));
  // The generator dates every message from 2019 on.
  std::int64_t by_year = 0;
  for (const json_value& y : total.members.at("attachment_years").items) {
    EXPECT_GE(number(y, "year"), 2019);
    by_year += number(y, "bytes");
  }
  EXPECT_EQ(by_year, number(total, "attachment_bytes"));

  // strip-attachments --min-size 100K.
  const json_value& frees = total.members.at("frees");
  std::int64_t before = folder_bytes();
  auto r = run({"strip-attachments", "--min-size", "100K"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_within_one_percent(number(frees.members.at("strip-attachments"), "100K"), before - folder_bytes(),
                            "strip-attachments");

  // compact, with the figures of the store as it now is.
  doc = space();
  before = number(doc.members.at("total"), "size");
  r = run({"compact"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_within_one_percent(number(doc.members.at("total").members.at("frees"), "compact"), before - folder_bytes(),
                            "compact");

  // dedupe marks the copies; the compaction after it frees them.
  doc = space();
  before = number(doc.members.at("total"), "size");
  ASSERT_EQ(run({"dedupe"}).exit_code, 0);
  ASSERT_EQ(run({"compact"}).exit_code, 0);
  expect_within_one_percent(number(doc.members.at("total").members.at("frees"), "dedupe"), before - folder_bytes(),
                            "dedupe");

  // discard: the originals those runs kept.
  doc = space();
  const std::int64_t kept = bytes_below(env.path("tmp"));
  r = run({"discard", "--all"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  expect_within_one_percent(number(doc.members.at("total").members.at("frees"), "discard"),
                            kept - bytes_below(env.path("tmp")), "discard");
}

TEST_F(cli_space, plain_report_fits_eighty_columns) {
  const auto r = run({"space"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* heading :
       {"Folder", "In all", "compact frees", "--min-size 1M frees", "Largest messages", "Largest attachments"})
    EXPECT_NE(r.out.find(heading), std::string::npos) << heading << "\n" << r.out;
  // The report, after the scan's log.
  std::size_t start = r.out.find("\nFolder");
  ASSERT_NE(start, std::string::npos);
  while (start < r.out.size()) {
    std::size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    std::size_t columns = 0;
    for (std::size_t i = start; i < end; ++i)
      if ((static_cast<unsigned char>(r.out[i]) & 0xc0) != 0x80) ++columns;
    EXPECT_LE(columns, 80u) << r.out.substr(start, end - start);
    start = end + 1;
  }
}

}  // namespace
}  // namespace quorvane
