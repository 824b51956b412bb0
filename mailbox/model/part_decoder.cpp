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
    case GMIME_CONTENT_ENCODING_BASE64: return "base64";
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE: return "quoted-printable";
    case GMIME_CONTENT_ENCODING_UUENCODE: return "uuencode";
    default: return "identity";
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

bool part_decoder::line(std::string_view text, std::string_view ending) {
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
  return feed(std::string_view(), true);
}

}  // namespace quorvane
