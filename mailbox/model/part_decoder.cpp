#include "mailbox/model/part_decoder.h"

#include "mailbox/model/mail_text.h"

namespace quorvane {

namespace {

// A uuencoded line holds at most 63 bytes in 84 characters after its
// length character; a begin line is read only up to its mode. More than
// this of a line is never looked at.
constexpr std::size_t uu_line_limit = 256;
// Blanks after an "=" are held until the line's end says whether they
// follow a soft line break; a run longer than any mail line is text.
constexpr std::size_t qp_blank_limit = 1000;

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\f')) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\f')) text.remove_suffix(1);
  return text;
}

// "begin 644 name": the mode must be octal, or the line is text that
// merely starts with the word.
bool is_begin_line(std::string_view text) {
  if (text.substr(0, 6) != "begin ") return false;
  text.remove_prefix(6);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '7') ++digits;
  return digits > 0 && (digits == text.size() || text[digits] == ' ');
}

}  // namespace

part_decoder::part_decoder(std::string_view transfer_encoding, sink out) : out_(std::move(out)) {
  const std::string name = ascii_lower(trimmed(transfer_encoding));
  if (name == "base64")
    encoding_ = encoding::base64;
  else if (name == "quoted-printable")
    encoding_ = encoding::quoted_printable;
  else if (name == "x-uuencode" || name == "uuencode" || name == "x-uue" || name == "uue")
    encoding_ = encoding::uuencode;
}

const char* part_decoder::method() const {
  switch (encoding_) {
    case encoding::base64:
      return "base64";
    case encoding::quoted_printable:
      return "quoted-printable";
    case encoding::uuencode:
      return "uuencode";
    case encoding::identity:
      break;
  }
  return "identity";
}

void part_decoder::fail(const std::string& what) {
  if (problem_.empty()) problem_ = what + " on line " + std::to_string(line_number_) + " of its content";
}

bool part_decoder::flush() {
  if (ok_ && !output_.empty() && !out_(output_)) ok_ = false;
  output_.clear();
  return ok_;
}

void part_decoder::take_base64(std::string_view text) {
  for (const char c : text) {
    const int value = base64_value(c);
    if (value < 0) {
      // Line ends, blanks and whatever else a transport added are no data.
      if (c == '=') ++base64_padding_;
      continue;
    }
    if (base64_padding_ > 0) {
      // One decoder stops at the padding, another reads on: the bytes
      // would depend on the program.
      fail("base64 data after the padding");
      return;
    }
    base64_bits_ = (base64_bits_ << 6) | static_cast<std::uint32_t>(value);
    if (++base64_count_ == 4) {
      output_ += static_cast<char>(base64_bits_ >> 16);
      output_ += static_cast<char>(base64_bits_ >> 8);
      output_ += static_cast<char>(base64_bits_);
      base64_bits_ = 0;
      base64_count_ = 0;
    }
  }
}

void part_decoder::finish_base64() {
  // Two characters make one byte with "==", three make two with "=";
  // anything else is a group that was cut off.
  const bool whole = base64_count_ == 0 || (base64_count_ == 2 && base64_padding_ >= 2) ||
                     (base64_count_ == 3 && base64_padding_ >= 1);
  if (!whole) {
    if (problem_.empty()) problem_ = "base64 data that ends inside a group of four characters (cut short?)";
    return;
  }
  if (base64_count_ == 2) output_ += static_cast<char>(base64_bits_ >> 4);
  if (base64_count_ == 3) {
    output_ += static_cast<char>(base64_bits_ >> 10);
    output_ += static_cast<char>(base64_bits_ >> 2);
  }
}

void part_decoder::take_quoted_printable(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!qp_escape_) {
      if (c == '=')
        qp_escape_ = true;
      else
        output_ += c;
      ++i;
      continue;
    }
    // After "=": two hex digits are a byte, blanks may lead to the line's
    // end (a soft line break a transport padded); anything else leaves the
    // "=" as text, and the character is read again as text of its own.
    const bool after_hex = qp_after_escape_.size() == 1 && hex_value(qp_after_escape_[0]) >= 0;
    const bool after_blanks = !qp_after_escape_.empty() && is_blank(qp_after_escape_[0]);
    if (after_hex && hex_value(c) >= 0) {
      output_ += static_cast<char>(hex_value(qp_after_escape_[0]) << 4 | hex_value(c));
      qp_escape_ = false;
      qp_after_escape_.clear();
      ++i;
    } else if (qp_after_escape_.empty() && (hex_value(c) >= 0 || is_blank(c))) {
      qp_after_escape_ += c;
      ++i;
    } else if (after_blanks && is_blank(c) && qp_after_escape_.size() < qp_blank_limit) {
      qp_after_escape_ += c;
      ++i;
    } else {
      output_ += '=';
      output_ += qp_after_escape_;
      qp_escape_ = false;
      qp_after_escape_.clear();
    }
  }
}

void part_decoder::end_quoted_printable_line() {
  if (!qp_escape_) return;
  if (qp_after_escape_.empty() || is_blank(qp_after_escape_[0])) {
    // A soft line break: the "=", its blanks and the line end are no text.
    held_ending_.clear();
  } else {
    output_ += '=';
    output_ += qp_after_escape_;
  }
  qp_escape_ = false;
  qp_after_escape_.clear();
}

void part_decoder::end_uuencode_line() {
  const std::string_view text(uu_line_);
  switch (uu_) {
    case uu_stage::before_begin:
      // What stands before "begin" is no data.
      if (is_begin_line(text)) uu_ = uu_stage::data;
      return;
    case uu_stage::done:
      return;
    case uu_stage::data:
      break;
  }
  if (trimmed(text) == "end") {
    uu_ = uu_stage::done;
    return;
  }
  // An empty line is a line of length 0 written as a blank, lost in
  // transport like any trailing blank.
  if (text.empty()) return;
  int bytes = (static_cast<unsigned char>(text[0]) - 0x20) & 0x3f;
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (std::size_t i = 1; bytes > 0; ++i) {
    // Characters a transport took off the line's end were blanks: zeros.
    int value = 0;
    if (i < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c > 0x60) return fail("a character that is not uuencoded data");
      value = (c - 0x20) & 0x3f;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      output_ += static_cast<char>(bits >> bit_count);
      bits &= (1u << bit_count) - 1;
      --bytes;
    }
  }
  // What follows the line's bytes (a check character some encoders add) is
  // no data.
}

void part_decoder::take(std::string_view text) {
  switch (encoding_) {
    case encoding::identity:
      output_.append(text);
      break;
    case encoding::base64:
      if (problem_.empty()) take_base64(text);
      break;
    case encoding::quoted_printable:
      take_quoted_printable(text);
      break;
    case encoding::uuencode:
      if (uu_line_.size() < uu_line_limit) uu_line_.append(text.substr(0, uu_line_limit - uu_line_.size()));
      break;
  }
}

void part_decoder::end_line() {
  switch (encoding_) {
    case encoding::quoted_printable:
      end_quoted_printable_line();
      break;
    case encoding::uuencode:
      if (problem_.empty()) end_uuencode_line();
      uu_line_.clear();
      break;
    case encoding::base64:
    case encoding::identity:
      break;
  }
}

bool part_decoder::line(std::string_view text, std::string_view ending) {
  // The end of the previous line goes out with this one: only now is it
  // known not to be the last, which belongs to the boundary. Base64 and
  // uuencode take no line ends into their data.
  if (!held_ending_.empty()) {
    output_ += held_ending_;
    held_ending_.clear();
  }
  take(text);
  if (!ending.empty()) {
    if (encoding_ == encoding::identity || encoding_ == encoding::quoted_printable) held_ending_.assign(ending);
    end_line();
    ++line_number_;
  }
  return flush();
}

bool part_decoder::finish() {
  held_ending_.clear();
  end_line();
  if (encoding_ == encoding::base64 && problem_.empty()) finish_base64();
  if (encoding_ == encoding::uuencode && problem_.empty()) {
    if (uu_ == uu_stage::before_begin)
      problem_ = "uuencoded data without a \"begin\" line";
    else if (uu_ == uu_stage::data)
      problem_ = "uuencoded data without its \"end\" line (cut short?)";
  }
  return flush();
}

}  // namespace quorvane
