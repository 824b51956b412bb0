/*
 * Damages a freshly generated mbox store in one named way so that a checker's findings can be
 * compared with the recorded place of the damage. apply_damage takes the first folder and its
 * middle message, then does one of three things. It splices bytes into the folder file, which
 * splice does by copying through a temporary file that is renamed over it. It writes a Mork .msf
 * index with one row altered or dropped. Or it writes a stray file or directory beside the folder.
 * The manifest's offsets predate the damage, so line_at recounts lines in the damaged file where
 * needed.
 */
#include "tools/make_store/damage.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quorvane::store_maker {

namespace {

namespace fs = std::filesystem;

// Builds the message from errno as it is at the call, so it must follow the failed operation with
// nothing in between that could change errno.
[[noreturn]] void fail(const std::string& path) { throw std::runtime_error(path + ": " + std::strerror(errno)); }

// Any line_end other than lf or cr yields "\r\n".
std::string eol_of(const options& o) { return o.eol == line_end::lf ? "\n" : o.eol == line_end::cr ? "\r" : "\r\n"; }

std::string read_range(const std::string& path, std::uint64_t offset, std::uint64_t count) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string out(count, '\0');
  in.read(out.data(), static_cast<std::streamsize>(count));
  // Shrinks to what was actually read, so asking for 4096 bytes 100 bytes before the end returns
  // 100.
  out.resize(static_cast<std::size_t>(in.gcount()));
  return out;
}

// Replaces `remove` bytes at `offset` with `insert`, copying the file
// through in blocks (a test store may be large) into a new file that then
// takes the old one's place.
void splice(const std::string& path, std::uint64_t offset, std::uint64_t remove, const std::string& insert) {
  // The temporary file sits beside the original, so the rename below swaps it in under the same
  // name.
  const std::string temp = path + ".damage-tmp";
  {
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // If the input opened, the failure was creating the temporary file, so that is the path
    // reported.
    if (!in || !out) fail(in ? temp : path);
    std::vector<char> block(1 << 20);
    const auto copy = [&](std::uint64_t count) {
      while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
        in.read(block.data(), static_cast<std::streamsize>(n));
        const auto got = in.gcount();
        // Stops early when the input runs out; this is what ends the unbounded copy after the
        // insert.
        if (got <= 0) return;
        out.write(block.data(), got);
        count -= static_cast<std::uint64_t>(got);
      }
    };
    copy(offset);
    // Skips the removed bytes: with offset 100 and remove 4, reading resumes at 104 while the
    // output already holds bytes 0 to 99.
    in.seekg(static_cast<std::streamoff>(offset + remove));
    out.write(insert.data(), static_cast<std::streamsize>(insert.size()));
    copy(~std::uint64_t{0});
    out.flush();
    if (!out) fail(temp);
  }
  // The closing brace above has closed both streams, so the temporary file is complete before it
  // replaces the original.
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) throw std::runtime_error(path + ": " + ec.message());
}

// The 1-based number of the line starting at `offset` (LF ends a line).
std::int64_t line_at(const std::string& path, std::uint64_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path);
  std::vector<char> block(1 << 20);
  std::int64_t lines = 1;
  while (offset > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(offset, block.size()));
    in.read(block.data(), static_cast<std::streamsize>(n));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) lines += block[i] == '\n' ? 1 : 0;
    offset -= got;
  }
  return lines;
}

// Where message `e`'s header block ends: the offset of the empty line.
std::uint64_t blank_line_of(const std::string& path, const message_entry& e, const std::string& eol) {
  // Searches only the first 1 MiB of the message, or the whole message if shorter; a longer header
  // block is reported as having no empty line.
  const std::string head = read_range(path, e.offset, std::min<std::uint64_t>(e.bytes, 1 << 20));
  const std::size_t at = head.find(eol + eol);
  if (at == std::string::npos)
    throw std::runtime_error(path + ": message " + std::to_string(e.index) + " has no empty line");
  // The match starts at the last field's line end, so adding one line end gives the empty line
  // itself: "A: b\r\n\r\n" at offset 0 finds 4 and returns 6.
  return e.offset + at + eol.size();
}

std::string hex(std::uint64_t v) {
  char text[24];
  // Uppercase hex without leading zeros; 24 bytes hold the at most 16 digits and the terminator.
  std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(v));
  return text;
}

std::string mork_value(const std::string& v) {
  std::string out;
  for (char c : v) {
    // Backslash-escapes the characters Mork treats specially inside a value, so "a)b" is written
    // as "a\)b".
    if (c == ')' || c == '\\' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

// An index as Thunderbird writes one for the folder: per message its place,
// size after the "From " line and flags; the folder file's size and time.
// `change` may alter each row (offset, size) or drop it (returns false).
template <class Change>
void write_index(const std::string& path, const folder_entry& folder, std::uint64_t size_shift, Change change) {
  const auto time = fs::last_write_time(path);
  // The folder date is the file's modification time as whole seconds on the system clock.
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch());
  std::string rows;
  for (const message_entry& e : folder.messages) {
    const std::string from = read_range(path, e.offset, 4096);
    const std::size_t lf = from.find('\n');
    // The index size leaves out the "From " line up to and including its LF: with a 40-byte line
    // plus LF, size is bytes minus 41.
    const std::uint64_t from_length = lf == std::string::npos ? from.size() : lf + 1;
    std::uint64_t offset = e.offset, size = e.bytes - from_length;
    // change sees the true offset and size and may edit them in place; returning false leaves the
    // message out of the index.
    if (!change(e, offset, size)) continue;
    std::string id = e.message_id;
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
    // The status is parsed as hex, so "0011" gives 17; a message without one gets flags 0.
    const std::uint64_t flags = e.status.empty() ? 0 : std::stoull(e.status, nullptr, 16);
    // The row id, size and flags are written in hex, the store token offset in decimal.
    rows += "  [" + hex(static_cast<std::uint64_t>(e.index)) + "(^81=" + mork_value(e.message_id) +
            ")(^82=" + hex(size) + ")(^83=" + hex(flags) + ")(^84=" + std::to_string(offset) + ")]\n";
  }
  std::ofstream out(path + ".msf", std::ios::binary | std::ios::trunc);
  out << "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"
         "< <(a=c)> // (f=iso-8859-1)\n"
         "  (80=ns:msg:db:row:scope:msgs:all)(81=message-id)(82=size)(83=flags)\n"
         "  (84=storeToken)(85=ns:msg:db:table:kind:msgs)\n"
         "  (86=ns:msg:db:row:scope:dbfolderinfo:all)(87=ns:msg:db:table:kind:dbfolderinfo)\n"
         "  (88=folderSize)(89=folderDate)>\n"
         "{1:^80 {(k^85:c)(s=9)}\n"
      << rows << "}\n"
      << "{1:^86 {(k^87:c)(s=9u)}\n  [1(^88=" << hex(fs::file_size(path) + size_shift)
      << ")(^89=" << hex(static_cast<std::uint64_t>(seconds.count())) << ")]}\n";
  out.flush();
  if (!out) fail(path + ".msf");
}

// Returns the first message at or after index `from` that carries a status; the error names from +
// 1 as a 1-based number.
const message_entry& with_status(const folder_entry& folder, std::size_t from) {
  for (std::size_t i = from; i < folder.messages.size(); ++i)
    if (!folder.messages[i].status.empty()) return folder.messages[i];
  throw std::runtime_error("no message with X-Mozilla-Status after message " + std::to_string(from + 1));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) fail(path);
}

}  // namespace

const std::vector<std::string>& damage_kinds() {
  static const std::vector<std::string> kinds{
      "first-line",        "nul-run",          "index-offset",   "index-extent",     "lone-cr",
      "mixed-line-ends",   "header-not-ended", "no-headers",     "duplicate-status", "bad-status",
      "no-final-line-end", "body-from",        "bare-separator", "index-stale",      "index-only-state",
      "thunderbird-temp",  "restore-leftover", "empty-sbd",      "orphan-msf",       "glued-separator",
      "not-mail"};
  return kinds;
}

damage_entry apply_damage(const std::string& kind, const options& o, const std::string& output, const manifest& m) {
  // Three messages guarantee that k = size / 2 has a neighbour on each side: with 3, k is 1 and
  // next is 2.
  if (m.folders.empty() || m.folders.front().messages.size() < 3)
    throw std::runtime_error("--damage needs a folder of at least 3 messages; give a larger --size");
  const folder_entry& folder = m.folders.front();
  // With a tree, output is the store's directory and folder.path lies inside it; otherwise output
  // is the folder file itself, and stray files go into its directory.
  const std::string dir = o.tree ? output : fs::path(output).parent_path().string();
  const std::string path = o.tree ? output + "/" + folder.path : output;
  const std::string name = fs::path(path).filename().string();
  const std::string eol = eol_of(o);
  const std::size_t k = folder.messages.size() / 2;  // the message damaged, never the first or the last
  const message_entry& mk = folder.messages[k];
  const message_entry& next = folder.messages[k + 1];
  damage_entry d;
  d.kind = kind;
  d.file = o.tree ? folder.path : name;

  if (kind == "first-line") {
    splice(path, 0, 0, "This text stands before the first message." + eol);
    d.line = 1;
  } else if (kind == "glued-separator") {
    // A message cut short mid-line, the next one written straight after it.
    const std::string cut = "and the last line was cut sho";
    // The partial line goes straight before the next "From " line, so that separator now starts 29
    // bytes into a line, which is the offset recorded.
    splice(path, next.offset, 0, cut);
    d.line = next.start;
    d.offset = next.offset + cut.size();
  } else if (kind == "not-mail") {
    // A picture saved among the folders: a JPEG's start, then bytes as
    // compressed data has them (every value, NULs and line ends among them).
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    std::uint32_t x = 12345;
    for (int i = 0; i < 100000; ++i) {
      // A fixed seed makes the bytes the same on every run; each byte is bits 16 to 23 of the
      // state.
      x = x * 1103515245 + 12345;
      jpeg += static_cast<char>((x >> 16) & 0xFF);
    }
    // The folder file is replaced outright, so no line or offset is recorded.
    write_text(path, jpeg + "\xFF\xD9");
  } else if (kind == "nul-run") {
    // What a crash leaves where the file had grown but the message was not yet written.
    d.length = 4096;
    // The NUL run has no LF and is followed by one line end, so the damage sits on the line where
    // the message's "From " line used to start.
    splice(path, mk.offset, 0, std::string(d.length, '\0') + eol);
    d.line = mk.start;
    d.offset = mk.offset;
  } else if (kind == "lone-cr") {
    const std::string before = "a line with a lone";
    splice(path, next.offset, 0, before + "\rCR in it" + eol);
    d.line = next.start;
    // The offset points at the CR itself, 18 bytes into the inserted line.
    d.offset = next.offset + before.size();
  } else if (kind == "mixed-line-ends") {
    // Uses the line end the store does not use: LF in a CRLF store, CRLF in an LF or CR store.
    splice(path, next.offset, 0, std::string("a line with the other line end") + (eol == "\r\n" ? "\n" : "\r\n"));
    d.line = next.start;
    d.offset = next.offset;
  } else if (kind == "header-not-ended") {
    const std::uint64_t blank = blank_line_of(path, mk, eol);
    splice(path, blank, eol.size(), "Text right after the header fields, where an empty line belongs" + eol);
    // The bytes before blank are unchanged, so counting LFs in the damaged file gives the replaced
    // line's number.
    d.line = line_at(path, blank);
    d.offset = blank;
  } else if (kind == "no-headers") {
    const message_entry& first = folder.messages.front();
    const std::uint64_t blank = blank_line_of(path, first, eol);
    const std::string from = read_range(path, first.offset, 4096);
    // This is the offset just past the "From " line's LF; removing from there to blank leaves the
    // separator directly followed by the empty line.
    const std::uint64_t fields = first.offset + from.find('\n') + 1;
    splice(path, fields, blank - fields, "");
    d.line = first.start;
    d.offset = first.offset;
  } else if (kind == "duplicate-status") {
    const message_entry& e = with_status(folder, k);
    const std::uint64_t blank = blank_line_of(path, e, eol);
    // Inserted at the empty line, the copy becomes the last header field.
    splice(path, blank, 0, "X-Mozilla-Status: " + e.status + eol);
    d.line = line_at(path, blank);
    d.offset = blank;
  } else if (kind == "bad-status") {
    const message_entry& e = with_status(folder, k);
    const std::string head = read_range(path, e.offset, blank_line_of(path, e, eol) - e.offset);
    // Putting a line end before the field name finds the field only at the start of a line, never
    // inside another line.
    const std::size_t at = head.find(eol + "X-Mozilla-Status: ");
    if (at == std::string::npos) throw std::runtime_error(path + ": no X-Mozilla-Status line found");
    d.offset = e.offset + at + eol.size();
    // The 18 bytes of "X-Mozilla-Status: " are skipped, then the first four bytes of the value are
    // replaced by "9", so "0001" becomes "9".
    splice(path, d.offset + 18, 4, "9");
    d.line = line_at(path, d.offset);
  } else if (kind == "no-final-line-end") {
    // Every line end at the very end goes: the last line with text stays without one.
    const std::uint64_t size = fs::file_size(path);
    const std::string tail = read_range(path, size - std::min<std::uint64_t>(size, 4096), 4096);
    std::uint64_t cut = 0;
    while (cut < tail.size() && (tail[tail.size() - 1 - cut] == '\n' || tail[tail.size() - 1 - cut] == '\r')) ++cut;
    splice(path, size - cut, cut, "");
    d.offset = size - cut;
    d.line = line_at(path, d.offset);
  } else if (kind == "body-from") {
    splice(path, next.offset, 0, "From the editor's desk: nothing new this week." + eol);
    d.line = next.start;
    d.offset = next.offset;
  } else if (kind == "bare-separator") {
    const std::string from = read_range(path, mk.offset, 4096);
    const std::size_t end = from.find_first_of("\r\n");
    // Replaces the separator's text, up to but not including its line end, with a bare "From ".
    splice(path, mk.offset, end, "From ");
    d.line = mk.start;
    d.offset = mk.offset;
  } else if (kind == "index-offset") {
    // Three bytes into the message: where Thunderbird finds no "From " line.
    write_index(path, folder, 0, [&](const message_entry& e, std::uint64_t& offset, std::uint64_t&) {
      // Only the index row moves; the folder file is untouched.
      if (e.index == mk.index) offset += 3;
      return true;
    });
    d.offset = mk.offset + 3;
    d.line = mk.start;  // the line that byte falls in: the message's "From " line
  } else if (kind == "index-extent") {
    write_index(path, folder, 0, [&](const message_entry& e, std::uint64_t&, std::uint64_t& size) {
      if (e.index == mk.index) size += 100;
      return true;
    });
    d.offset = mk.offset;
    d.line = mk.start;
    // The length covers the whole message plus the 100 bytes the index claims beyond it.
    d.length = mk.bytes + 100;  // the message as the index has it, its "From " line included
  } else if (kind == "index-only-state") {
    // Deleted in Thunderbird, not yet compacted: the index lists it no more.
    write_index(path, folder, 0,
                [&](const message_entry& e, std::uint64_t&, std::uint64_t&) { return e.index != mk.index; });
    d.offset = mk.offset;
  } else if (kind == "index-stale") {
    // The rows stay true; only the folder size is one byte too large.
    write_index(path, folder, 1, [](const message_entry&, std::uint64_t&, std::uint64_t&) { return true; });
  } else if (kind == "thunderbird-temp") {
    d.file = "nstmp";
    write_text(dir + "/" + d.file,
               "From - Mon Jan  1 00:00:00 2024" + eol + "Subject: half copied" + eol + eol + "Body." + eol);
  } else if (kind == "restore-leftover") {
    d.file = "." + name + "_restoring_2024_01_01_00_00_00";
    write_text(dir + "/" + d.file,
               "From - Mon Jan  1 00:00:00 2024" + eol + "Subject: being restored" + eol + eol + "Body." + eol);
  } else if (kind == "empty-sbd") {
    // If the folder already has a subfolder directory, a differently named one is made instead, so
    // the new directory starts empty.
    d.file = fs::exists(dir + "/" + name + ".sbd") ? "Unfiled.sbd" : name + ".sbd";
    std::error_code ec;
    fs::create_directory(dir + "/" + d.file, ec);
    if (ec) throw std::runtime_error(dir + "/" + d.file + ": " + ec.message());
  } else if (kind == "orphan-msf") {
    d.file = "Removed folder.msf";
    write_text(dir + "/" + d.file, "");
  } else {
    std::string known;
    // Lists every kind, comma-separated, in the order damage_kinds gives.
    for (const std::string& k2 : damage_kinds()) known += (known.empty() ? "" : ", ") + k2;
    throw std::runtime_error("unknown damage kind " + kind + " (known: " + known + ")");
  }
  return d;
}

}  // namespace quorvane::store_maker
