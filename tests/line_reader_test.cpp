// The folder line model: CR LF, LF and CR each end a line, bytes are taken
// unchanged, a last line without an end is a line. Every case runs with
// tiny blocks too, so that line ends split across two reads are covered.

#include <gtest/gtest.h>

#include <cerrno>

#include "mailbox/line_reader.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::scoped_test_env;
using testing::write_file;

std::vector<std::string> read_all(const std::string& path, std::size_t block) {
  line_reader reader(file_system::real(), block);
  EXPECT_TRUE(reader.open(path));
  std::vector<std::string> out;
  std::string_view line;
  while (reader.next(line)) out.emplace_back(line);
  EXPECT_EQ(reader.lines_read(), static_cast<line_no>(out.size()));
  return out;
}

struct line_case {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsAtEveryLineEndWhateverTheBlockSize) {
  const std::vector<line_case> cases = {
      {"lf", "a\nbb\n", {"a", "bb"}},
      {"crlf", "a\r\nbb\r\n", {"a", "bb"}},
      {"cr", "a\rbb\r", {"a", "bb"}},
      {"mixed", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}},
      {"no final line end", "a\nlast", {"a", "last"}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\r\r\n", {"", "", "", ""}},
      {"lf cr is two ends", "a\n\rb", {"a", "", "b"}},
      {"cr at the very end", "a\r", {"a"}},
      {"byte 26 is ordinary", std::string("a\x1a") + "b\n\x1a\nc", {"a\x1a" "b", "\x1a", "c"}},
      {"nul and high bytes kept", std::string("x\0y\xff\n", 5), {std::string("x\0y\xff", 4)}},
  };
  scoped_test_env env;
  for (const auto& c : cases) {
    const std::string path = env.path("f");
    write_file(path, c.content);
    for (std::size_t block : {1u, 2u, 3u, 5u, 1u << 20}) {
      SCOPED_TRACE(std::string(c.name) + " block " + std::to_string(block));
      EXPECT_EQ(read_all(path, block), c.lines);
    }
  }
}

TEST(LineReader, MarkKeepsTheMessageInPlaceAcrossRefills) {
  scoped_test_env env;
  std::string content;
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    expected.push_back("line " + std::to_string(i) + std::string(i % 17, 'x'));
    content += expected.back() + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
  }
  write_file(env.path("f"), content);

  line_reader reader(file_system::real(), 4);
  ASSERT_TRUE(reader.open(env.path("f")));
  std::string_view line;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(reader.next(line));
  reader.mark();  // line 10 (index 9) and everything after it
  std::vector<std::pair<std::size_t, std::size_t>> spans{{reader.offset_from_mark(), line.size()}};
  while (reader.next(line)) spans.emplace_back(reader.offset_from_mark(), line.size());
  ASSERT_EQ(spans.size(), 191u);
  for (std::size_t i = 0; i < spans.size(); ++i)
    EXPECT_EQ(std::string(reader.mark_base() + spans[i].first, spans[i].second), expected[i + 9]) << i;
}

// Fails every read after the first `good_reads`.
class failing_reads : public file_system {
 public:
  int good_reads = 1;
  ssize_t read(int fd, void* buffer, size_t count) override {
    if (good_reads-- > 0) return file_system::read(fd, buffer, count < 8 ? count : 8);
    errno = EIO;
    return -1;
  }
};

TEST(LineReader, ReadErrorNamesTheFileAndOpenFailureIsReported) {
  scoped_test_env env;
  write_file(env.path("box"), "From a\nline two\nline three\n");
  failing_reads fs;
  line_reader reader(fs, 4);
  ASSERT_TRUE(reader.open(env.path("box")));
  std::string_view line;
  try {
    while (reader.next(line)) {
    }
    FAIL() << "no error raised";
  } catch (const io_error& e) {
    EXPECT_EQ(e.path(), env.path("box"));
    EXPECT_EQ(e.error_number(), EIO);
  }

  line_reader missing;
  EXPECT_FALSE(missing.open(env.path("nothing")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(missing.next(line));
}

}  // namespace
}  // namespace quorvane
