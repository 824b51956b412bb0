#pragma once
// Turns a MIME part's content back into the file it was made from, line by
// line, by its Content-Transfer-Encoding (base64, quoted-printable,
// uuencode); 7bit, 8bit, binary and unknown encodings pass through. Like a
// MIME reader, the line end before the next boundary belongs to the
// boundary, so the last line's end is not output.
//
// It decodes what mail programs decode, the way RFC 2045 asks: base64
// passes over every character outside its alphabet (line ends, blanks a
// transport added); a quoted-printable "=" that starts no escape is text
// (a URL's "?a=b"); a uuencoded line that lost its trailing blanks in
// transport is filled up with zero bits, since those blanks were zeros.
//
// What no decoder can turn back into the file is refused instead, and
// clean() is then false: a file made of what could be decoded would pass
// for the attachment while it is not. That is base64 that ends inside a
// group of four characters (cut short), base64 data after the padding
// (decoders differ on what it means), uuencoded data without its "begin"
// or "end" line or with a character outside the uuencode range.
// Quoted-printable always decodes.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane {

class part_decoder {
 public:
  // Receives decoded bytes; returns false to report a failed write.
  using sink = std::function<bool(std::string_view)>;

  // `transfer_encoding` is the header's value as written ("Base64", "x-uuencode").
  part_decoder(std::string_view transfer_encoding, sink out);
  part_decoder(const part_decoder&) = delete;
  part_decoder& operator=(const part_decoder&) = delete;

  // One content line and the line end it had in the file. A line too long
  // to hold comes in pieces with an empty end, the last piece with the
  // line's end; the last line of the content has an empty end too. False
  // once the sink has refused a write.
  bool line(std::string_view text, std::string_view ending);
  // Ends the content. False when the sink refused.
  bool finish();

  // The name of the decoding used, for the log ("base64", "identity").
  const char* method() const;

  // After finish(): whether the content decoded without anything skipped
  // or missing. When not, problem() says what was wrong, and where.
  bool clean() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  enum class encoding { identity, base64, quoted_printable, uuencode };

  void take(std::string_view text);
  void end_line();
  void take_base64(std::string_view text);
  void finish_base64();
  void take_quoted_printable(std::string_view text);
  void end_quoted_printable_line();
  void end_uuencode_line();
  void fail(const std::string& what);
  bool flush();

  encoding encoding_ = encoding::identity;
  sink out_;
  std::string output_;       // decoded, not yet handed to the sink
  std::string held_ending_;  // the previous line's end, out only if a line follows
  bool ok_ = true;

  std::string problem_;
  long long line_number_ = 1;  // of the content line being read

  // base64: the characters of the group of four being read.
  std::uint32_t base64_bits_ = 0;
  int base64_count_ = 0;
  int base64_padding_ = 0;

  // quoted-printable: an "=" not yet known to be an escape, a soft line
  // break or text, with the blanks or the hex digit read after it.
  bool qp_escape_ = false;
  std::string qp_after_escape_;

  // uuencode: the line being read (as much of it as can matter).
  enum class uu_stage { before_begin, data, done } uu_ = uu_stage::before_begin;
  std::string uu_line_;
};

}  // namespace quorvane
