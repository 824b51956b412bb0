#include "mailbox/model/part_decoder.h"

#include <gmime/gmime.h>

#include <mutex>

namespace quorvane {

namespace {

void init_gmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace

struct part_decoder::state {
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
  GMimeFilter* filter = nullptr;  // null: the bytes pass as they are
  ~state() {
    if (filter != nullptr) g_object_unref(filter);
  }
};

part_decoder::part_decoder(std::string_view transfer_encoding, sink out)
    : state_(std::make_unique<state>()), out_(std::move(out)) {
  init_gmime();
  const std::string name(transfer_encoding);
  state_->encoding = g_mime_content_encoding_from_string(name.c_str());
  switch (state_->encoding) {
    case GMIME_CONTENT_ENCODING_BASE64:
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
    case GMIME_CONTENT_ENCODING_UUENCODE:
      state_->filter = g_mime_filter_basic_new(state_->encoding, FALSE);
      break;
    default:
      break;
  }
}

part_decoder::~part_decoder() = default;

const char* part_decoder::method() const {
  switch (state_->encoding) {
    case GMIME_CONTENT_ENCODING_BASE64:
      return "base64";
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
      return "quoted-printable";
    case GMIME_CONTENT_ENCODING_UUENCODE:
      return "uuencode";
    default:
      return "identity";
  }
}

bool part_decoder::feed(std::string_view bytes, bool last) {
  if (!ok_) return false;
  if (state_->filter == nullptr) {
    if (!bytes.empty() && !out_(bytes)) ok_ = false;
    return ok_;
  }
  // GMime takes a writable buffer; the line views point into the reader's.
  input_.assign(bytes.data(), bytes.size());
  char* out = nullptr;
  size_t out_length = 0;
  size_t out_prespace = 0;
  char* in = input_.empty() ? const_cast<char*>("") : input_.data();
  if (last)
    g_mime_filter_complete(state_->filter, in, input_.size(), 0, &out, &out_length, &out_prespace);
  else
    g_mime_filter_filter(state_->filter, in, input_.size(), 0, &out, &out_length, &out_prespace);
  if (out_length > 0 && !out_(std::string_view(out, out_length))) ok_ = false;
  return ok_;
}

void part_decoder::fail(const std::string& what) {
  if (problem_.empty()) problem_ = what + " on line " + std::to_string(line_number_) + " of its content";
}

namespace {

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool is_space(char c) { return c == ' ' || c == '\t'; }

std::string_view without_trailing_space(std::string_view text) {
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

void part_decoder::check_base64(std::string_view text) {
  for (const char c : text) {
    if (c == '=') {
      if (++base64_padding_ > 2) return fail("too much base64 padding");
    } else if (!is_base64_char(c)) {
      return fail("a character that is not base64");
    } else if (base64_padding_ > 0) {
      return fail("base64 data after the padding");
    }
    ++base64_count_;
  }
}

void part_decoder::check_quoted_printable(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') continue;
    if (i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      i += 2;
      continue;
    }
    // A soft line break: "=" ends the line, blanks after it allowed.
    if (without_trailing_space(text.substr(i + 1)).empty()) return;
    return fail("an \"=\" that is neither an escape nor a soft line break");
  }
}

void part_decoder::check_uuencode(std::string_view text) {
  switch (uu_) {
    case uu_stage::before_begin:
      // What stands before "begin" is no data, and GMime passes over it.
      if (text.substr(0, 6) == "begin ") uu_ = uu_stage::data;
      return;
    case uu_stage::data: {
      if (text.empty()) return;
      // Some encoders leave out the empty line before "end".
      if (without_trailing_space(text) == "end") {
        uu_ = uu_stage::done;
        return;
      }
      for (const char c : text)
        if (c < 0x20 || c > 0x60) return fail("a character that is not uuencoded data");
      const int length = (text[0] - 0x20) & 0x3f;
      if (length == 0) {
        uu_ = uu_stage::after_data;
        return;
      }
      // Four characters for every three bytes; an encoder may add a check character.
      const std::size_t needed = (static_cast<std::size_t>(length) * 4 + 2) / 3;
      if (text.size() - 1 < needed) return fail("a uuencoded line shorter than its stated length");
      return;
    }
    case uu_stage::after_data:
      if (text.empty()) return;
      if (without_trailing_space(text) == "end") {
        uu_ = uu_stage::done;
        return;
      }
      return fail("uuencoded data without its \"end\" line");
    case uu_stage::done:
      return;
  }
}

void part_decoder::check(std::string_view text) {
  ++line_number_;
  if (!problem_.empty()) return;
  switch (state_->encoding) {
    case GMIME_CONTENT_ENCODING_BASE64:
      check_base64(text);
      break;
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
      check_quoted_printable(text);
      break;
    case GMIME_CONTENT_ENCODING_UUENCODE:
      check_uuencode(text);
      break;
    default:
      break;
  }
}

bool part_decoder::line(std::string_view text, std::string_view ending) {
  check(text);
  // The end of the previous line goes out with this one: only now is it
  // known not to be the last, which belongs to the boundary.
  if (held_ending_.empty()) {
    feed(text, false);
  } else {
    std::string joined = held_ending_;
    joined.append(text);
    feed(joined, false);
  }
  held_ending_.assign(ending);
  return ok_;
}

bool part_decoder::finish() {
  held_ending_.clear();
  if (problem_.empty()) {
    if (state_->encoding == GMIME_CONTENT_ENCODING_BASE64 && base64_count_ % 4 != 0)
      problem_ = "base64 data that ends inside a group of four characters (cut short?)";
    else if (state_->encoding == GMIME_CONTENT_ENCODING_UUENCODE && uu_ == uu_stage::before_begin)
      problem_ = "uuencoded data without a \"begin\" line";
    else if (state_->encoding == GMIME_CONTENT_ENCODING_UUENCODE && uu_ != uu_stage::done)
      problem_ = "uuencoded data without its \"end\" line (cut short?)";
  }
  return feed(std::string_view(), true);
}

}  // namespace quorvane
