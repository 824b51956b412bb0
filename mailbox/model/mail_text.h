#pragma once
// Small text routines for mail headers: a parameter inside a header line,
// encoded words ("=?charset?B?...?=") in header values, and byte counts as
// display text. Also the ASCII-only case folding the scanner relies on
// (header names are ASCII; bytes above 127 are never folded).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string ascii_lower(std::string_view text);
// `lower_prefix` must already be lower case.
bool starts_with_nocase(std::string_view text, std::string_view lower_prefix);
// Position of `lower_needle` (lower case) in `text` ignoring ASCII case, or npos.
std::size_t find_nocase(std::string_view text, std::string_view lower_needle);
// Without leading and trailing characters of code 32 and below.
std::string_view trim_controls(std::string_view text);

// The value of `name` in a header line. `name` is found without regard to
// case; the value follows the first `separator` after it, else `fallback`.
//  - separator "=" (a parameter): a value that starts, after blanks, with
//    `quote` runs to the next `quote`; otherwise it ends before the first
//    ";" and is trimmed ("boundary=abc; x=y" gives "abc").
//  - any other separator (the content type itself, ":"): the rest of the
//    line, trimmed, parameters included.
std::string get_header_param(std::string_view text, std::string_view name, std::string_view separator,
                             std::string_view quote, std::string_view fallback);

// The value of the parameter `name` in a MIME header line such as
// "Content-Disposition: attachment; filename*=UTF-8''a%20b.pdf", in UTF-8.
// Parameters start after the line's first ";" and are matched by their
// exact name without regard to case. The RFC 2231 forms are put together:
// `name*` (charset, language and percent escapes) and the sections
// `name*0`, `name*1*`, ... in the order of their numbers; either wins over
// a plain `name`, which mailers add for readers that know no better. Plain
// values have their encoded words decoded (decode_header). The result
// holds no control character. nullopt when the line has no such parameter.
std::optional<std::string> mime_param(std::string_view header, std::string_view name);

// Decodes the encoded words of a header value into UTF-8. B and Q words are
// decoded and converted from their charset (a label iconv does not know is
// read as the Encoding Standard's table says, any other as Windows-1252);
// undecodable bytes become U+FFFD; UTF-8 words stay as they are. White
// space between two encoded words is dropped (RFC 2047), and adjacent
// words in one charset are converted as one text, so a character split
// over two words survives; other text between and around words is kept.
// An incomplete word ends the result. The result never holds a control
// character: after conversion, bytes below 32 and 127 become spaces.
std::string decode_header(std::string_view text);

// "300 bytes", "10,239 bytes", "5,120 kb", "10 Mb", "10 Gb".
std::string format_size(std::int64_t n);

}  // namespace quorvane
