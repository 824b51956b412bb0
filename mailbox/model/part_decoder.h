#pragma once
// Turns a MIME part's content back into the file it was made from, line by
// line, by its Content-Transfer-Encoding. The decoding itself is GMime's
// (base64, quoted-printable, uuencode); 7bit, 8bit, binary and unknown
// encodings pass through. Like a MIME reader, the line end before the next
// boundary belongs to the boundary, so the last line's end is not output.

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

 private:
  bool feed(std::string_view bytes, bool last);

  struct state;
  std::unique_ptr<state> state_;
  sink out_;
  std::string held_ending_;
  std::string input_;
  bool ok_ = true;
};

}  // namespace quorvane
