// The folder line model: an LF ends a line, with a CR right before it as
// part of the line end; any other CR is text (Thunderbird starts no line
// after it). Bytes are taken unchanged, a last line without an end is a line. Every case runs with
// tiny blocks too, so that line ends split across two reads are covered.

#include <gtest/gtest.h>

#include <cerrno>

#include "mailbox/io/line_reader.h"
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
      {"a lone cr is text", "a\rbb\r", {"a\rbb\r"}},
      {"mixed", "a\r\nb\nc\rd\r\n", {"a", "b", "c\rd"}},
      {"no final line end", "a\nlast", {"a", "last"}},
      {"empty file", "", {}},
      {"empty lines", "\n\r\n\r\r\n", {"", "", "\r"}},
      {"lf cr starts the next line with a cr", "a\n\rb", {"a", "\rb"}},
      {"cr at the very end", "a\r", {"a\r"}},
      {"cr cr lf", "a\r\r\nb", {"a\r", "b"}},
      {"from behind a lone cr stays in its line", "Hi.\rFrom x\r\nnext\n", {"Hi.\rFrom x", "next"}},
      {"byte 26 is ordinary",
       std::string("a\x1a") + "b\n\x1a\nc",
       {"a\x1a"
        "b",
        "\x1a", "c"}},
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
    // A lone CR is text: the line goes on until an LF.
    if (i % 3 == 2) expected.back() += "\rmore";
    content += expected.back() + (i % 3 == 0 ? "\r\n" : "\n");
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

// The line model written out plainly, to check the reader against.
std::vector<std::string> split_plainly(const std::string& content) {
  std::vector<std::string> out;
  std::string line;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const char c = content[i];
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    if (c != '\n') {
      line += c;
      continue;
    }
    out.push_back(line);
    line.clear();
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

// Line ends are found 64 bytes at a time, and data arrives in blocks and
// moves within the buffer: every kind of line end is put on, just before
// and just after each such edge (64 bytes, a 4 KiB page, a block, the
// buffer), and a lone CR is split from what follows it.
TEST(LineReader, LineEndsOnGroupPageAndBlockEdges) {
  scoped_test_env env;
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "\r\r"};
  const std::vector<std::size_t> edges = {63, 64, 65, 127, 128, 4095, 4096, 4097, 8191, 8192, 65536, 262143, 262144};
  const std::vector<std::size_t> blocks = {63, 64, 65, 4096, 8192, 256 * 1024};
  for (const std::string& end : ends) {
    for (std::size_t shift : {0u, 1u}) {
      // Lines of varying length whose ends land on each edge in turn.
      std::string content;
      for (std::size_t edge : edges) {
        const std::size_t at = edge - shift;
        while (content.size() + 1 < at) content += (content.size() % 71 == 70) ? '\n' : 'x';
        content.resize(at, 'y');
        content += end;
      }
      content += "tail without end";
      const std::vector<std::string> expected = split_plainly(content);
      write_file(env.path("f"), content);
      for (std::size_t block : blocks) {
        SCOPED_TRACE(::testing::PrintToString(end) + " shift " + std::to_string(shift) + " block " +
                     std::to_string(block));
        EXPECT_EQ(read_all(env.path("f"), block), expected);
      }
    }
  }
}

// A reader keeps its buffers from one file to the next: nothing of the
// first file (a held message, a CR at its very end, a line not read yet)
// shows in the second.
TEST(LineReader, ReusedForTheNextFileStartsAfresh) {
  scoped_test_env env;
  write_file(env.path("a"), std::string(300, 'a') + "\r\nsecond line\r");
  write_file(env.path("b"), "\nfirst of b\r\n" + std::string(70, 'b') + "\rlast");
  for (std::size_t block : {1u, 64u, 1u << 20}) {
    SCOPED_TRACE(block);
    line_reader reader(file_system::real(), block);
    std::string_view line;
    ASSERT_TRUE(reader.open(env.path("a")));
    ASSERT_TRUE(reader.next(line));
    reader.mark();
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "second line\r");
    ASSERT_TRUE(reader.open(env.path("b")));
    std::vector<std::string> got;
    while (reader.next(line)) got.emplace_back(line);
    EXPECT_EQ(got, (std::vector<std::string>{"", "first of b", std::string(70, 'b') + "\rlast"}));
    EXPECT_EQ(reader.lines_read(), 3);
  }
}

// A file of lines with known endings: mostly CR LF, some LF, some holding a
// lone CR,
// lengths that put line ends on and around 64-byte boundaries.
struct ended_line {
  std::string text;
  std::string end;
};

std::vector<ended_line> mixed_lines(unsigned seed, int count) {
  std::vector<ended_line> out;
  unsigned state = seed;
  const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < count; ++i) {
    const unsigned kind = next() % 16;
    const char* end = kind == 0 ? "\n" : "\r\n";
    std::string text = std::to_string(i) + ":";
    text.resize(next() % 3 == 0 ? 0 : static_cast<std::size_t>(next() % 140), 'x');
    // A lone CR is text of its line.
    if (kind == 1) text += "\rx";
    out.push_back({text, end});
  }
  return out;
}

std::string joined(const std::vector<ended_line>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.text + l.end;
  return out;
}

// Reads the whole file taking CR LF runs wherever there is one and single
// lines otherwise; each run is split back into its lines and checked.
struct run_read {
  std::vector<std::string> lines;
  std::vector<bool> from_run;
};

run_read read_with_runs(const std::string& path, std::size_t block, std::size_t limit) {
  line_reader reader(file_system::real(), block);
  EXPECT_TRUE(reader.open(path));
  run_read out;
  std::string_view run;
  for (;;) {
    const std::size_t taken = reader.next_crlf_run(limit, run);
    if (taken == 0) {
      std::string_view line;
      if (!reader.next(line)) break;
      out.lines.emplace_back(line);
      out.from_run.push_back(false);
    } else {
      EXPECT_LE(taken, limit);
      std::size_t counted = 0;
      while (!run.empty()) {
        const std::size_t end = run.find_first_of("\r\n");
        EXPECT_EQ(run.substr(end, 2), "\r\n") << "a run holds only CR LF lines";
        if (end == std::string_view::npos || run.substr(end, 2) != "\r\n") break;
        out.lines.emplace_back(run.substr(0, end));
        out.from_run.push_back(true);
        run.remove_prefix(end + 2);
        ++counted;
      }
      EXPECT_EQ(counted, taken);
    }
    EXPECT_EQ(reader.lines_read(), static_cast<line_no>(out.lines.size()));
  }
  return out;
}

TEST(LineReader, CrLfRunsGiveTheSameLinesAsReadingOneByOne) {
  scoped_test_env env;
  const std::string path = env.path("f");
  const std::vector<std::pair<const char*, std::string>> contents = {
      {"mixed endings", joined(mixed_lines(7, 600))},
      {"last line without end", "a\r\nb\r\nlast"},
      {"crlf only", "a\r\n\r\nbb\r\n"},
      {"lone cr then lf", "a\r\nb\r\r\nc\n\r\n"},
      {"cr at the very end", "a\r\nb\r"},
      // CR as the 64th byte and its LF as the 65th, then a lone CR there.
      {"line end across 64 bytes", std::string(62, 'y') + "\r\n" + std::string(61, 'z') + "\r\n\r" + "w\r\n"},
  };
  for (const auto& [name, content] : contents) {
    write_file(path, content);
    const std::vector<std::string> expected = read_all(path, 1 << 20);
    for (std::size_t block : {1u, 3u, 64u, 100u, 1u << 20}) {
      for (std::size_t limit : {1u, 7u, 100u, 1u << 30}) {
        SCOPED_TRACE(std::string(name) + " block " + std::to_string(block) + " limit " + std::to_string(limit));
        EXPECT_EQ(read_with_runs(path, block, limit).lines, expected);
      }
    }
  }
}

TEST(LineReader, CrLfRunTakesEveryCrLfLineWhenAllIsBuffered) {
  scoped_test_env env;
  const std::vector<ended_line> lines = mixed_lines(3, 2000);
  write_file(env.path("f"), joined(lines));
  const run_read got = read_with_runs(env.path("f"), 1 << 24, 1u << 30);
  ASSERT_EQ(got.lines.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only the first line, read before anything was buffered, and the
    // lines with other endings come singly.
    EXPECT_EQ(got.from_run[i], i > 0 && lines[i].end == "\r\n" && lines[i].text.find('\r') == std::string::npos) << i;
  }
}

TEST(LineReader, CrLfRunHonoursTheLimitAndLeavesEarlierRunsInPlace) {
  scoped_test_env env;
  write_file(env.path("f"), "zero\r\none\r\ntwo\r\nthree\r\nfour\nfive\r\n");
  line_reader reader(file_system::real(), 1 << 20);
  ASSERT_TRUE(reader.open(env.path("f")));
  std::string_view first;
  std::string_view second;
  std::string_view line;
  // Nothing is read yet, and a run never reads.
  EXPECT_EQ(reader.next_crlf_run(2, first), 0u);
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "zero");
  EXPECT_EQ(reader.next_crlf_run(0, first), 0u);
  ASSERT_EQ(reader.next_crlf_run(2, first), 2u);
  EXPECT_EQ(first, "one\r\ntwo\r\n");
  // The last line of a run is the most recent line, as after next().
  reader.mark();
  EXPECT_EQ(reader.offset_from_mark(), 0u);
  EXPECT_EQ(std::string_view(reader.mark_base(), 3), "two");
  ASSERT_EQ(reader.next_crlf_run(5, second), 1u);
  EXPECT_EQ(second, "three\r\n");
  EXPECT_EQ(second.data(), first.data() + first.size());
  EXPECT_EQ(first, "one\r\ntwo\r\n");
  EXPECT_EQ(reader.next_crlf_run(5, second), 0u);  // "four" ends in LF alone
  ASSERT_TRUE(reader.next(line));
  EXPECT_EQ(line, "four");
  ASSERT_EQ(reader.next_crlf_run(5, second), 1u);
  EXPECT_EQ(second, "five\r\n");
  EXPECT_EQ(reader.lines_read(), 6);
  EXPECT_EQ(reader.next_crlf_run(5, second), 0u);
  EXPECT_FALSE(reader.next(line));
}

// Each line as the reader gives it: its held start, its line end, where it
// lies from the mark, and whether a run took it.
struct taken_line {
  std::string text;
  std::string end;
  std::size_t offset = 0;
  bool from_run = false;
  bool operator==(const taken_line& o) const { return text == o.text && end == o.end && offset == o.offset; }
};

void PrintTo(const taken_line& l, std::ostream* os) {
  *os << ::testing::PrintToString(l.text) << " end " << ::testing::PrintToString(l.end) << " at " << l.offset;
}

// Reads the whole file held from its first line on, as the scanner holds a
// message, with runs of next_lines_while() (when `runs`) that refuse every
// line beginning with "F", and next() for what they leave. A cut line's
// rest is passed over.
std::vector<taken_line> read_marked(const std::string& path, std::size_t block, std::size_t cap, bool runs) {
  line_reader reader(file_system::real(), block, cap);
  EXPECT_TRUE(reader.open(path));
  std::vector<taken_line> out;
  std::string_view line;
  const auto take_one = [&] {
    if (!reader.next(line)) return false;
    if (out.empty()) reader.mark();
    const std::string text(line);
    if (reader.cut()) reader.skip_rest();
    out.push_back({text, std::string(reader.line_end()), reader.offset_from_mark(), false});
    return true;
  };
  if (!take_one()) return out;
  for (;;) {
    if (runs) {
      const char* const base = reader.mark_base();
      std::vector<std::string_view> run;
      const std::size_t taken = reader.next_lines_while([&](std::string_view l) {
        if (!l.empty() && l.front() == 'F') return false;
        run.push_back(l);
        return true;
      });
      EXPECT_EQ(taken, run.size());
      for (std::size_t i = 0; i < run.size(); ++i) {
        // Only the last line's end is known to the reader; the others' are
        // the bytes up to the next line.
        const char* const after = i + 1 < run.size() ? run[i + 1].data() : nullptr;
        const std::string end =
            after ? std::string(run[i].data() + run[i].size(), after) : std::string(reader.line_end());
        out.push_back({std::string(run[i]), end, static_cast<std::size_t>(run[i].data() - base), true});
      }
      if (taken != 0) {
        EXPECT_EQ(reader.offset_from_mark(), out.back().offset) << "the last line taken is the most recent";
        EXPECT_EQ(reader.lines_read(), static_cast<line_no>(out.size()));
        continue;
      }
    }
    if (!take_one()) break;
  }
  EXPECT_EQ(reader.lines_read(), static_cast<line_no>(out.size()));
  // The held bytes are still in place under every line taken.
  for (const taken_line& l : out) EXPECT_EQ(std::string_view(reader.mark_base() + l.offset, l.text.size()), l.text);
  return out;
}

TEST(LineReader, LineRunsGiveTheSameLinesAsReadingOneByOne) {
  scoped_test_env env;
  const std::string path = env.path("f");
  std::string mixed;
  for (const ended_line& l : mixed_lines(5, 400)) mixed += (l.text.size() % 5 == 1 ? "From " : "") + l.text + l.end;
  const std::vector<std::pair<const char*, std::string>> contents = {
      {"mixed endings, lone CRs and refused lines", mixed},
      {"last line without end", "a\r\nb\nlast"},
      {"cr at the very end", "a\r\nb\r"},
      {"refused first and last", "F1\nx\ny\nF2\n"},
      {"empty lines", "\n\r\n\n\r\r\n"},
      // Longer than the cap of 40: next() cuts it, a run never takes it.
      {"long lines", "short\r\n" + std::string(100, 'y') + "\r\nmid\n" + std::string(41, 'z') + "\nend\r\n"},
      {"line end across 64 bytes", std::string(62, 'y') + "\r\n" + std::string(61, 'z') + "\r\n\r" + "w\r\n"},
  };
  for (const auto& [name, content] : contents) {
    write_file(path, content);
    for (std::size_t block : {1u, 3u, 64u, 100u, 1u << 20}) {
      SCOPED_TRACE(std::string(name) + " block " + std::to_string(block));
      const std::vector<taken_line> expected = read_marked(path, block, 40, false);
      const std::vector<taken_line> got = read_marked(path, block, 40, true);
      EXPECT_EQ(got, expected);
      if (block == (1u << 20) && content == mixed) {
        // With everything read at once, runs do take lines (after a cut
        // line, next() takes the next one too).
        std::size_t from_runs = 0;
        for (const taken_line& l : got) from_runs += l.from_run ? 1 : 0;
        EXPECT_GT(from_runs, 0u);
      }
    }
  }
}

// Large blocks take the buffer's other allocation path, and a held message
// larger than the buffer makes it grow more than once on the way.
TEST(LineReader, MarkKeepsAMessageLargerThanTheBufferWhole) {
  scoped_test_env env;
  const std::vector<ended_line> lines = mixed_lines(11, 250000);
  const std::string content = joined(lines);
  ASSERT_GT(content.size(), 10u << 20);
  write_file(env.path("f"), content);

  line_reader reader(file_system::real(), 1 << 20);
  ASSERT_TRUE(reader.open(env.path("f")));
  std::string_view line;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(reader.next(line));
  reader.mark();
  std::vector<std::pair<std::size_t, std::size_t>> spans{{reader.offset_from_mark(), line.size()}};
  while (reader.next(line)) spans.emplace_back(reader.offset_from_mark(), line.size());
  ASSERT_EQ(spans.size(), lines.size() - 4);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (std::string_view(reader.mark_base() + spans[i].first, spans[i].second) != lines[i + 4].text) ++wrong;
  EXPECT_EQ(wrong, 0u);
  // The held bytes are exactly the file's from the marked line on.
  const std::size_t from = content.size() - (spans.back().first + lines.back().text.size() + lines.back().end.size());
  EXPECT_EQ(std::string_view(reader.mark_base(), content.size() - from), std::string_view(content).substr(from));
}

// Fails every read after the first `good_reads`.
// What a reader gives for one line when lines are held only up to a cap.
struct read_line_result {
  std::string start;  // what next() returned
  bool cut = false;
  std::string rest;  // what next_piece() handed out
  std::string end;
  std::uint64_t length = 0;
  bool operator==(const read_line_result&) const = default;
};

void PrintTo(const read_line_result& r, std::ostream* os) {
  *os << "{start " << r.start.size() << " bytes, " << (r.cut ? "cut" : "whole") << ", rest " << r.rest.size()
      << " bytes, end " << ::testing::PrintToString(r.end) << ", length " << r.length << "}";
}

// Reads every line; the rest of every second cut line is left to next().
std::vector<read_line_result> read_with_cap(const std::string& path, std::size_t block, std::size_t cap) {
  line_reader reader(file_system::real(), block, cap);
  EXPECT_TRUE(reader.open(path));
  std::vector<read_line_result> out;
  std::string_view line;
  int cut_lines = 0;
  while (reader.next(line)) {
    read_line_result r;
    r.start = line;
    r.cut = reader.cut();
    if (!r.cut || cut_lines++ % 2 == 0) {
      std::string_view piece;
      while (reader.next_piece(piece)) {
        EXPECT_LE(piece.size(), block + cap + 64);
        r.rest += piece;
      }
      r.end = reader.line_end();
      r.length = reader.line_length();
    }
    out.push_back(std::move(r));
  }
  return out;
}

TEST(LineReader, LinesLongerThanTheCapComeAsTheirStartAndAStreamedRest) {
  // Each case: its lines with their ends; a line with no end is the last.
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"short", "\r\n"}, {std::string(100, 'a'), "\r\n"}, {"after", "\n"}},
      // A lone CR is text, also just before a CR LF.
      {{std::string(50, 'b') + "\r", "\r\n"}, {std::string(9, 'c'), "\n"}, {std::string(8, 'd'), "\r\n"}},
      {{std::string(300, '\0'), ""}},                         // no line end at all
      {{"x", "\n"}, {std::string(299, '\0') + "y", "\r\n"}},  // ends exactly at a block's end or not
      {{std::string(64, 'e'), "\r\n"}, {std::string(65, 'f') + "\r" + std::string(63, 'g'), "\n"}, {"last", ""}},
  };
  scoped_test_env env;
  const std::string path = env.path("f");
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::string content;
    for (const auto& [text, end] : cases[c]) content += text + end;
    write_file(path, content);
    for (std::size_t cap : {1u, 8u, 9u, 64u}) {
      std::vector<read_line_result> expected;
      int cut_lines = 0;
      for (const auto& [text, end] : cases[c]) {
        read_line_result r;
        r.start = text.substr(0, cap);
        r.cut = text.size() > cap;
        if (!r.cut || cut_lines++ % 2 == 0) {
          r.rest = text.size() > cap ? text.substr(cap) : "";
          r.end = end;
          r.length = text.size();
        }
        expected.push_back(r);
      }
      for (std::size_t block : {1u, 3u, 7u, 64u, 1u << 20}) {
        SCOPED_TRACE("case " + std::to_string(c) + " cap " + std::to_string(cap) + " block " + std::to_string(block));
        EXPECT_EQ(read_with_cap(path, block, cap), expected);
      }
    }
  }
}

TEST(LineReader, ALineWithoutEndTakesNoMoreMemoryThanItsHeldStart) {
  // Read as the scanner reads (the message marked, so held in place) and
  // as a copy reads; the buffer stays near its first size either way.
  scoped_test_env env;
  const std::string path = env.path("f");
  const std::string run(1 << 20, '\0');
  write_file(path, "From a\r\nSubject: s\r\n\r\n" + run + "\r\nnext\r\nFrom b\r\n");
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "not marked");
    line_reader reader(file_system::real(), 4096, 1024);
    ASSERT_TRUE(reader.open(path));
    const std::size_t first_capacity = reader.capacity();
    std::string_view line;
    ASSERT_TRUE(reader.next(line));
    if (marked) reader.mark();
    std::vector<std::size_t> starts;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(reader.next(line));
      starts.push_back(reader.offset_from_mark());
    }
    ASSERT_TRUE(reader.next(line));
    starts.push_back(reader.offset_from_mark());
    EXPECT_TRUE(reader.cut());
    EXPECT_EQ(line, run.substr(0, 1024));
    std::uint64_t streamed = 0;
    std::string_view piece;
    while (reader.next_piece(piece)) {
      EXPECT_EQ(piece.find_first_not_of('\0'), std::string_view::npos);
      streamed += piece.size();
    }
    EXPECT_EQ(streamed, run.size() - 1024);
    EXPECT_EQ(reader.line_length(), run.size());
    EXPECT_EQ(reader.line_end(), "\r\n");
    ASSERT_TRUE(reader.next(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(reader.cut());
    starts.push_back(reader.offset_from_mark());
    // A run of CR LF lines starts after the cut line, not inside it.
    std::string_view run_of_lines;
    ASSERT_EQ(reader.next_crlf_run(5, run_of_lines), 1u);
    EXPECT_EQ(run_of_lines, "From b\r\n");
    EXPECT_LE(reader.capacity(), first_capacity * 2);
    if (marked) {
      // The held message: the cut line's start, then its line end and the
      // lines after it.
      EXPECT_EQ(std::string_view(reader.mark_base() + starts[0], 11), "Subject: s\r");
      EXPECT_EQ(starts[3] - starts[2], 1024u + 2);
      EXPECT_EQ(std::string_view(reader.mark_base() + starts[3], 4), "next");
    }
    EXPECT_EQ(reader.lines_read(), 6);
  }
}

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
