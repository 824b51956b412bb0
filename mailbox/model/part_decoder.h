#pragma once
// Turns a MIME part's content back into the file it was made from, line by
// line, by its Content-Transfer-Encoding. The decoding itself is GMime's
// (base64, quoted-printable, uuencode); 7bit, 8bit, binary and unknown
// encodings pass through. Like a MIME reader, the line end before the next
// boundary belongs to the boundary, so the last line's end is not output.
//
// GMime skips what it cannot decode; a file made that way would pass for
// the attachment while it is not. So the input is also checked as it comes:
// clean() says whether every line was valid in its encoding (nothing but
// the encoding's characters besides line ends, a whole number of base64
// groups, uuencoded lines of their stated length between `begin` and `end`).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quorvane {

class part_decoder {
 public:
  // Receives decoded bytes; returns false to report a failed write.
  using sink = std::function<bool(std::string_view)>;

  // `transfer_encoding` is the header's value as written ("Base64", "x-uuencode").
  part_decoder(std::string_view transfer_encoding, sink out);
  ~part_decoder();
  part_decoder(const part_decoder&) = delete;
  part_decoder& operator=(const part_decoder&) = delete;

  // One content line and the line end it had in the file ("" for a last
  // line without one). False once the sink has refused a write.
  bool line(std::string_view text, std::string_view ending);
  // Flushes what the decoder still holds. False when the sink refused.
  bool finish();

  // The name of the decoding used, for the log ("base64", "identity").
  const char* method() const;

  // After finish(): whether the content decoded without anything skipped
  // or missing. When not, problem() says what was wrong, and where.
  bool clean() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  bool feed(std::string_view bytes, bool last);
  void check(std::string_view text);
  void check_base64(std::string_view text);
  void check_quoted_printable(std::string_view text);
  void check_uuencode(std::string_view text);
  void fail(const std::string& what);

  struct state;
  std::unique_ptr<state> state_;
  sink out_;
  std::string held_ending_;
  std::string input_;
  bool ok_ = true;

  std::string problem_;
  long long line_number_ = 0;       // of the content line being checked
  std::uint64_t base64_count_ = 0;  // base64 characters so far, padding included
  int base64_padding_ = 0;
  enum class uu_stage { before_begin, data, after_data, done } uu_ = uu_stage::before_begin;
};

}  // namespace quorvane
