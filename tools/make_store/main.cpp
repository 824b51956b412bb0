// make-store: writes a test store of realistic mail, the same bytes for
// the same seed and options, and optionally its manifest. For tests and
// benchmarks; not part of the product.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/make_store/damage.h"
#include "tools/make_store/store_maker.h"

namespace {

using namespace quorvane::store_maker;

// The help text, printed alone for -h and after the error line for every bad argument. The damage
// kinds listed here are not checked in main; the name goes as given to apply_damage.
const char* const usage =
    "usage: make-store [options] OUTPUT\n"
    "Writes one mbox folder file OUTPUT, or with --tree a Local Folders directory OUTPUT\n"
    "(Inbox, Trash, Sent, Inbox.sbd/Work, Inbox.sbd/Lists, Inbox.sbd/Work.sbd/Projects,\n"
    "each with an empty .msf). The same seed and options give the same bytes.\n"
    "  --size SIZE           about this many bytes in all; K, M, G suffixes (default 10M)\n"
    "  --seed N              (default 1)\n"
    "  --eol lf|crlf|cr      line ends (default crlf)\n"
    "  --deleted-ratio R     share marked deleted in X-Mozilla-Status (default 0.1)\n"
    "  --dup-ratio R         share repeating an earlier message, half of them exactly,\n"
    "                        half with one more empty line at the end (default 0.05)\n"
    "  --attach-ratio R      share with 1-4 base64 attachments of 1 KiB to 2 MiB, some in\n"
    "                        nested multiparts, names plain, quoted or encoded (default 0.3)\n"
    "  --odd-ratio R         share of odd messages: no Message-ID, folded headers, the whole\n"
    "                        message an attachment, inline part with a file name, empty part,\n"
    "                        Message-Id spelling; with 10 x R per folder file, text before the\n"
    "                        first separator and no line end after the last line (default 0.01)\n"
    "  --tree                a Local Folders tree instead of one folder file\n"
    "  --damage KIND         then damage the first folder file (or the store beside it) in\n"
    "                        one way check reports, at a place the manifest records:\n"
    "                        first-line, nul-run, index-offset, index-extent, lone-cr,\n"
    "                        mixed-line-ends, header-not-ended, no-headers,\n"
    "                        duplicate-status, bad-status, no-final-line-end, body-from,\n"
    "                        bare-separator, index-stale, index-only-state,\n"
    "                        thunderbird-temp, restore-leftover, empty-sbd, orphan-msf,\n"
    "                        glued-separator, not-mail\n"
    "  --manifest FILE       per message: line range, deletion, Message-ID, attachments\n"
    "  -q, --quiet           no summary on standard error\n";

// Parses a ratio option. The whole text must be a number, so "0.1x" and "" fail, and the value
// must lie in 0..1; NaN fails both comparisons and is refused too. out is written even when false
// is returned.
bool ratio(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= 0 && out <= 1;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  std::string output, manifest_path, damage;
  bool quiet = false;
  // Each option that takes a value consumes argv[i + 1] through the ++i at the bottom of the loop;
  // flags and the output name use continue, so they consume only themselves.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // value is "" when the argument is the last one, so no branch reads past argv.
    const bool has_value = i + 1 < argc;
    const char* value = has_value ? argv[i + 1] : "";
    bool ok = true;
    if (a == "-h" || a == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
      continue;
    } else if (a == "--tree") {
      o.tree = true;
      continue;
    } else if (a.rfind("--", 0) == 0 && !has_value) {
      ok = false;
    } else if (a == "--size") {
      ok = parse_size(value, o.size);
    } else if (a == "--seed") {
      char* end = nullptr;
      o.seed = std::strtoull(value, &end, 10);
      ok = end != value && *end == '\0';
    } else if (a == "--eol") {
      const std::string v = value;
      ok = v == "lf" || v == "crlf" || v == "cr";
      // The mapping also runs for a bad value, but ok is false then and main returns before o is
      // used.
      o.eol = v == "lf" ? line_end::lf : v == "cr" ? line_end::cr : line_end::crlf;
    } else if (a == "--deleted-ratio") {
      ok = ratio(value, o.deleted_ratio);
    } else if (a == "--dup-ratio") {
      ok = ratio(value, o.dup_ratio);
    } else if (a == "--attach-ratio") {
      ok = ratio(value, o.attach_ratio);
    } else if (a == "--odd-ratio") {
      ok = ratio(value, o.odd_ratio);
    } else if (a == "--damage") {
      // Kept as given; an empty name, as in --damage "", means no damage is applied.
      damage = value;
    } else if (a == "--manifest") {
      manifest_path = value;
    } else if (a.rfind("-", 0) != 0 && output.empty()) {
      output = a;
      continue;
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "make-store: bad argument %s %s\n%s", a.c_str(), value, usage);
      return 2;
    }
    // Skips the value this option consumed.
    ++i;
  }
  if (output.empty()) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    // The store is written first. Damage then changes the written files and adds its record to m,
    // so the manifest written below lists both.
    manifest m = make_store(o, output);
    if (!damage.empty()) m.damage.push_back(apply_damage(damage, o, output, m));
    if (!manifest_path.empty()) {
      // Binary mode, so the '\n' ends of the manifest lines are written unchanged on every
      // platform.
      std::ofstream out(manifest_path, std::ios::binary);
      write_manifest(m, out);
      out.flush();
      // The flush comes before the stream check, so a failed last write is reported here rather
      // than lost in the destructor.
      if (!out) throw std::runtime_error(manifest_path + ": " + std::strerror(errno));
    }
    if (!quiet) {
      // The time covers writing the store, the damage and the manifest.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      std::uint64_t bytes = 0;
      // folder.bytes includes any preamble, so this total is the full size of all folder files.
      for (const auto& f : m.folders) bytes += f.bytes;
      std::fprintf(
          stderr, "make-store: %zu folder(s), %llu bytes, %llu messages (%llu deleted), %llu attachments; %.2f s\n",
          m.folders.size(), static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(m.messages()),
          static_cast<unsigned long long>(m.deleted()), static_cast<unsigned long long>(m.attachments()), seconds);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make-store: %s\n", e.what());
    return 1;
  }
  return 0;
}
