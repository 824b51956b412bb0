// The test-store generator keeps its promises: the same seed gives the same
// bytes, and a repeated message is the original again (exactly, or with one
// more line), so duplicate removal has true duplicates to find.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::scoped_test_env;

// Builds a tree store of 3 MiB (3 << 20, so 3,145,728 bytes) with a fifth of its messages
// repeated, so each test varies only the seed.
store_maker::manifest make(const std::string& dir, std::uint64_t seed) {
  store_maker::options o;
  o.size = 3u << 20;
  o.seed = seed;
  o.tree = true;
  o.dup_ratio = 0.2;
  return store_maker::make_store(o, dir);
}

// Seed 5 is made twice and seed 6 once: each folder in a's manifest must have its listed size and
// an index file beside it, and must equal b byte for byte.
TEST(StoreMaker, SameSeedSameStore) {
  scoped_test_env env;
  const store_maker::manifest a = make(env.path("a"), 5);
  make(env.path("b"), 5);
  make(env.path("c"), 6);
  bool differs = false;
  for (const auto& f : a.folders) {
    SCOPED_TRACE(f.path);
    EXPECT_EQ(std::filesystem::file_size(env.path("a/" + f.path)), f.bytes);
    EXPECT_TRUE(testing::file_exists(env.path("a/" + f.path + ".msf")));
    EXPECT_EQ(read_file(env.path("a/" + f.path)), read_file(env.path("b/" + f.path)));
    // One differing folder is enough, since a single folder could come out the same under both
    // seeds.
    differs = differs || read_file(env.path("a/" + f.path)) != read_file(env.path("c/" + f.path));
  }
  EXPECT_TRUE(differs);
  EXPECT_GT(a.messages(), 20u);
}

TEST(StoreMaker, RepeatedMessagesAreTheirOriginals) {
  scoped_test_env env;
  const store_maker::manifest m = make(env.path("lf"), 9);
  const auto text_of = [&](const std::string& folder, const store_maker::message_entry& e) {
    return read_file(env.path("lf/" + folder)).substr(e.offset, e.bytes);
  };
  int exact = 0, longer = 0;
  for (const auto& f : m.folders)
    for (const auto& e : f.messages) {
      if (e.dup_of.empty()) continue;
      SCOPED_TRACE(f.path + " message " + std::to_string(e.index) + " of " + e.dup_of);
      // dup_of holds a folder path and a one-based index after the last colon: "Inbox:3" gives
      // folder "Inbox" and messages.at(2).
      const std::string folder = e.dup_of.substr(0, e.dup_of.rfind(':'));
      const int index = std::stoi(e.dup_of.substr(e.dup_of.rfind(':') + 1));
      const store_maker::message_entry* original = nullptr;
      for (const auto& g : m.folders)
        if (g.path == folder) original = &g.messages.at(static_cast<std::size_t>(index - 1));
      ASSERT_NE(original, nullptr);
      EXPECT_EQ(e.message_id, original->message_id);
      EXPECT_FALSE(e.message_id.empty());
      // Equal spans from start to end mean an exact copy, checked by its text; otherwise the
      // copy's span must be exactly one longer than the original's.
      if (e.end - e.start == original->end - original->start) {
        EXPECT_EQ(text_of(f.path, e), text_of(folder, *original));
        ++exact;
      } else {
        EXPECT_EQ(e.end - e.start, original->end - original->start + 1);
        ++longer;
      }
    }
  // Seed 9 must yield both kinds of repeat, so neither branch goes untested.
  EXPECT_GT(exact, 0);
  EXPECT_GT(longer, 0);
}

// Writing the manifest, reading it back and writing it again must give identical text, while a
// message line with too few fields must throw runtime_error.
TEST(StoreMaker, ManifestReadsBackAsWritten) {
  scoped_test_env env;
  store_maker::options o;
  o.size = 1u << 20;
  o.odd_ratio = 0.2;
  o.attach_ratio = 0.6;
  const store_maker::manifest m = store_maker::make_store(o, env.path("Inbox"));
  std::stringstream text;
  store_maker::write_manifest(m, text);
  const std::string first = text.str();
  std::stringstream again;
  store_maker::write_manifest(store_maker::read_manifest(text), again);
  EXPECT_EQ(again.str(), first);
  std::stringstream bad("message\t1\t2\n");
  EXPECT_THROW(store_maker::read_manifest(bad), std::runtime_error);
}

}  // namespace
}  // namespace quorvane
