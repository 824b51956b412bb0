#include "mailbox/model/mail_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <tuple>
#include <vector>

#include "mailbox/model/charset_labels.h"
#include "mailbox/run/report.h"

namespace quorvane {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool starts_with_nocase(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (ascii_lower(text[i]) != lower_prefix[i]) return false;
  return true;
}

std::size_t find_nocase(std::string_view text, std::string_view lower_needle) {
  if (lower_needle.empty()) return 0;
  if (text.size() < lower_needle.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + lower_needle.size() <= text.size(); ++i)
    if (starts_with_nocase(text.substr(i), lower_needle)) return i;
  return std::string_view::npos;
}

std::string_view trim_controls(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

std::string get_header_param(std::string_view text, std::string_view name, std::string_view separator,
                             std::string_view quote, std::string_view fallback) {
  const std::size_t at = find_nocase(text, ascii_lower(name));
  if (at == std::string_view::npos) return std::string(fallback);
  const std::string_view rest = text.substr(at + name.size());
  const std::size_t sep = rest.find(separator);
  if (sep == std::string_view::npos) return std::string(fallback);
  const std::string_view value = rest.substr(sep + separator.size());

  if (separator == "=") {
    // A parameter ends where the next one begins, unless it is quoted.
    std::string_view v = value;
    while (!v.empty() && static_cast<unsigned char>(v.front()) <= 32) v.remove_prefix(1);
    if (!quote.empty() && v.substr(0, quote.size()) == quote) {
      v.remove_prefix(quote.size());
      const std::size_t close = v.find(quote);
      if (close != std::string_view::npos) return std::string(v.substr(0, close));
      return std::string(trim_controls(v));
    }
    return std::string(trim_controls(v.substr(0, v.find(';'))));
  }

  if (!quote.empty()) {
    const std::size_t open = value.find(quote);
    if (open != std::string_view::npos) {
      const std::size_t close = value.find(quote, open + quote.size());
      if (close != std::string_view::npos)
        return std::string(value.substr(open + quote.size(), close - open - quote.size()));
    }
  }
  return std::string(trim_controls(value));
}

namespace {

void append_utf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr unsigned replacement = 0xFFFD;

// Windows-1252 stands for "the system's 8-bit code page": it is what such
// mail was written with in practice, and it is a superset of Latin-1's
// printable range. Done by table so it works without iconv's modules.
std::string from_windows_1252(std::string_view bytes) {
  static const unsigned high[32] = {
      0x20AC, replacement, 0x201A,      0x0192, 0x201E,      0x2026,      0x2020, 0x2021,      0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152,      replacement, 0x017D, replacement, replacement, 0x2018, 0x2019,      0x201C, 0x201D, 0x2022,
      0x2013, 0x2014,      0x02DC,      0x2122, 0x0161,      0x203A,      0x0153, replacement, 0x017E, 0x0178,
  };
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c < 0xA0)
      append_utf8(out, high[c - 0x80]);
    else
      append_utf8(out, c);
  }
  return out;
}

// False when iconv does not know the charset.
// Converters by charset, kept for the thread's life: opening one costs
// more than decoding a header with it (it loads and sets up tables), and a
// scan decodes several headers per message in the same few charsets.
class converters {
 public:
  ~converters() {
    for (const auto& [name, cd] : open_)
      if (cd != failed()) iconv_close(cd);
  }
  // A converter from `charset` to UTF-8 in its initial state, or failed().
  iconv_t get(const std::string& charset) {
    for (auto& [name, cd] : open_) {
      if (name != charset) continue;
      if (cd != failed()) iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return cd;
    }
    // A crafted folder may name any number of charsets: only a few are kept.
    if (open_.size() >= 32) {
      if (open_.front().second != failed()) iconv_close(open_.front().second);
      open_.erase(open_.begin());
    }
    open_.emplace_back(charset, iconv_open("UTF-8", charset.c_str()));
    return open_.back().second;
  }
  static iconv_t failed() { return reinterpret_cast<iconv_t>(-1); }

 private:
  std::vector<std::pair<std::string, iconv_t>> open_;
};

bool convert_with_iconv(std::string_view bytes, const std::string& charset, std::string& out) {
  thread_local converters cache;
  iconv_t cd = cache.get(charset);
  if (cd == converters::failed()) return false;
  out.clear();
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[1024];
  for (;;) {
    char* o = buffer;
    std::size_t o_left = sizeof buffer;
    const std::size_t r =
        in_left > 0 ? iconv(cd, &in, &in_left, &o, &o_left) : iconv(cd, nullptr, nullptr, &o, &o_left);
    const int err = errno;
    out.append(buffer, static_cast<std::size_t>(o - buffer));
    if (r != static_cast<std::size_t>(-1)) {
      if (in_left == 0) {
        // Flush a stateful encoding once, then stop.
        char* f = buffer;
        std::size_t f_left = sizeof buffer;
        iconv(cd, nullptr, nullptr, &f, &f_left);
        out.append(buffer, static_cast<std::size_t>(f - buffer));
        break;
      }
      continue;
    }
    if (err == E2BIG) continue;
    append_utf8(out, replacement);
    if (err == EILSEQ && in_left > 0) {
      ++in;
      --in_left;
      continue;
    }
    break;  // an incomplete sequence at the end, or anything unexpected
  }
  return true;
}

// x-user-defined: the upper half goes to a private-use block, byte for byte.
std::string from_user_defined(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      append_utf8(out, 0xF780 + (c - 0x80));
  }
  return out;
}

std::string to_utf8(std::string_view bytes, std::string_view declared) {
  const std::string charset(trim_controls(declared.substr(0, declared.find('*'))));  // RFC 2231 language
  std::string out;
  if (charset.empty()) return from_windows_1252(bytes);
  if (convert_with_iconv(bytes, charset, out)) return out;
  // Labels iconv does not know, as mailers write them ("ks_c_5601-1987").
  const std::string_view encoding = encoding_for_label(charset);
  if (encoding == charset_replacement) {
    // Encodings that smuggle other text in (ISO-2022-KR, HZ): one
    // replacement character stands for all of it.
    if (!bytes.empty()) append_utf8(out, replacement);
    return out;
  }
  if (encoding == charset_user_defined) return from_user_defined(bytes);
  if (!encoding.empty() && convert_with_iconv(bytes, std::string(encoding), out)) return out;
  return from_windows_1252(bytes);
}

// Header text is data: a line end, an escape or any other control
// character in a name or subject would otherwise become a line of a folder
// file, split a log line, or drive the user's terminal.
void blank_controls(std::string& text, std::size_t from = 0) {
  for (std::size_t i = from; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) text[i] = ' ';
  }
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string decode_base64(std::string_view data) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (char c : data) {
    const int v = base64_value(c);
    if (v < 0) continue;
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string decode_q(std::string_view data) {
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '_') {
      out += ' ';
    } else if (c == '=' && i + 2 < data.size() && hex_value(data[i + 1]) >= 0 && hex_value(data[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(data[i + 1]) * 16 + hex_value(data[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

namespace {

bool is_folding_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool all_folding_space(std::string_view text) {
  for (char c : text)
    if (!is_folding_space(c)) return false;
  return true;
}

// A charset label as compared between adjacent words: lower case, without
// "-" and without an RFC 2231 language.
std::string charset_key(std::string_view declared) {
  std::string key = ascii_lower(declared.substr(0, declared.find('*')));
  std::erase(key, '-');
  return key;
}

// Appends a converted word; a blank ending the text and one starting the
// word make one blank.
void append_word(std::string& result, const std::string& word) {
  if (!result.empty() && !word.empty() && result.back() == ' ' && word.front() == ' ')
    result.append(word, 1);
  else
    result += word;
}

}  // namespace

std::string decode_header(std::string_view text) {
  std::string result;
  // The bytes of the last run of adjacent words in one charset, converted
  // together: mailers split a text into words wherever the line got long,
  // also inside a character or an ISO-2022 escape sequence.
  std::string pending;
  std::string_view pending_charset;
  std::string pending_key;
  bool after_word = false;

  const auto flush = [&] {
    if (!after_word) return;
    std::string word = pending_key.find("utf8") != std::string::npos ? pending : to_utf8(pending, pending_charset);
    // Only now: in the charset's own bytes a control byte may belong to a
    // character or an escape sequence (ISO-2022-JP switches with ESC).
    blank_controls(word);
    append_word(result, word);
    pending.clear();
    after_word = false;
  };
  const auto append_text = [&](std::string_view plain) {
    const std::size_t at = result.size();
    result.append(plain);
    blank_controls(result, at);
  };

  std::size_t p = 0;
  for (;;) {
    const std::size_t start = text.find("=?", p);
    std::size_t q1 = std::string_view::npos;
    std::size_t q2 = std::string_view::npos;
    std::size_t end = std::string_view::npos;
    if (start != std::string_view::npos) q1 = text.find('?', start + 2);
    if (q1 != std::string_view::npos) q2 = text.find('?', q1 + 1);
    if (q2 != std::string_view::npos) end = text.find("?=", q2 + 1);
    if (end == std::string_view::npos) {
      // No further word: the rest is plain text, or an incomplete word
      // that ends the result.
      flush();
      append_text(text.substr(p, start == std::string_view::npos ? std::string_view::npos : start - p));
      return result;
    }

    const std::string_view between = text.substr(p, start - p);
    const std::string_view declared = text.substr(start + 2, q1 - start - 2);
    const std::string key = charset_key(declared);
    const std::string encoding = ascii_lower(text.substr(q1 + 1, q2 - q1 - 1));
    const std::string_view data = text.substr(q2 + 1, end - q2 - 1);

    // White space between two encoded words is no part of the text.
    const bool adjacent = after_word && all_folding_space(between);
    if (!adjacent || key != pending_key) {
      flush();
      if (!adjacent) append_text(between);
      pending_charset = declared;
      pending_key = key;
    }
    if (encoding == "b")
      pending += decode_base64(data);
    else if (encoding == "q")
      pending += decode_q(data);
    else
      pending.append(data);
    after_word = true;
    p = end + 2;
  }
}

namespace {

// One RFC 2231 section of a parameter: its text as written (quotes
// removed) and whether it carries percent escapes.
struct param_section {
  std::string value;
  bool encoded = false;
};

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Bytes of an RFC 2231 value in `charset` as UTF-8 without control
// characters. No charset, or UTF-8, leaves the bytes as they are.
std::string from_param_charset(const std::string& bytes, std::string_view charset) {
  const std::string key = charset_key(charset);
  std::string out = key.empty() || key.find("utf8") != std::string::npos ? bytes : to_utf8(bytes, charset);
  blank_controls(out);
  return out;
}

// "charset'language'text": the charset and the text; a value without the
// two apostrophes is all text.
std::pair<std::string_view, std::string_view> split_extended(std::string_view value) {
  const std::size_t a = value.find('\'');
  if (a == std::string_view::npos) return {{}, value};
  const std::size_t b = value.find('\'', a + 1);
  if (b == std::string_view::npos) return {{}, value};
  return {value.substr(0, a), value.substr(b + 1)};
}

// A section number of at most four digits without a leading zero, else -1.
int section_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 4 || (digits.size() > 1 && digits[0] == '0')) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

std::optional<std::string> mime_param(std::string_view header, std::string_view name) {
  const std::size_t semicolon = header.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view rest = header.substr(semicolon + 1);
  const std::string lower_name = ascii_lower(name);

  std::optional<std::string> plain;
  std::optional<std::string> extended;
  std::vector<std::optional<param_section>> sections;

  while (!rest.empty()) {
    // One "attribute=value" up to the next ";" outside quotes; a piece
    // without "=" is passed over rather than ending the list.
    const std::size_t eq = rest.find_first_of("=;");
    if (eq == std::string_view::npos) break;
    const std::string attribute = ascii_lower(trim_controls(rest.substr(0, eq)));
    const bool has_value = rest[eq] == '=';
    rest.remove_prefix(eq + 1);
    if (!has_value) continue;
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= 32) rest.remove_prefix(1);
    std::string value;
    if (!rest.empty() && rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value += rest[i];
      }
      rest.remove_prefix(std::min(i + 1, rest.size()));
      const std::size_t next = rest.find(';');
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    } else {
      const std::size_t next = rest.find(';');
      value = std::string(trim_controls(rest.substr(0, next)));
      rest.remove_prefix(next == std::string_view::npos ? rest.size() : next + 1);
    }

    if (attribute.size() < lower_name.size() || attribute.compare(0, lower_name.size(), lower_name) != 0) continue;
    const std::string_view suffix = std::string_view(attribute).substr(lower_name.size());
    if (suffix.empty()) {
      if (!plain) plain = std::move(value);
    } else if (suffix == "*") {
      if (!extended) extended = std::move(value);
    } else if (suffix.front() == '*') {
      std::string_view digits = suffix.substr(1);
      const bool encoded = !digits.empty() && digits.back() == '*';
      if (encoded) digits.remove_suffix(1);
      const int n = section_number(digits);
      if (n < 0) continue;
      if (sections.size() <= static_cast<std::size_t>(n)) sections.resize(static_cast<std::size_t>(n) + 1);
      auto& section = sections[static_cast<std::size_t>(n)];
      if (!section) section = param_section{std::move(value), encoded};
    }
  }

  if (extended) {
    const auto [charset, text] = split_extended(*extended);
    return from_param_charset(percent_decode(text), charset);
  }
  if (!sections.empty() && sections[0]) {
    // Sections count from 0 up to the first one missing.
    // Only an encoded first section names the charset.
    std::string_view charset;
    std::string bytes;
    bool any_encoded = false;
    for (std::size_t i = 0; i < sections.size() && sections[i]; ++i) {
      const param_section& section = *sections[i];
      if (!section.encoded) {
        bytes += section.value;
        continue;
      }
      std::string_view text = section.value;
      if (i == 0) std::tie(charset, text) = split_extended(text);
      any_encoded = true;
      bytes += percent_decode(text);
    }
    if (any_encoded) return from_param_charset(bytes, charset);
    return decode_header(bytes);
  }
  if (plain) return decode_header(*plain);
  return std::nullopt;
}

std::string format_size(std::int64_t n) {
  std::int64_t value;
  const char* unit;
  if (n < 10240) {
    value = n;
    unit = " bytes";
  } else if (n < 10485760) {
    value = n / 1024;
    unit = " kb";
  } else if (n < 10737418240LL) {
    value = n / 1048576;
    unit = " Mb";
  } else {
    value = n / 1073741824LL;
    unit = " Gb";
  }
  if (value > 1000)
    return strf("%lld,%03lld%s", static_cast<long long>(value / 1000), static_cast<long long>(value % 1000), unit);
  return strf("%lld%s", static_cast<long long>(value), unit);
}

}  // namespace quorvane
