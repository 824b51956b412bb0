#pragma once
// The charset labels mail programs write, as browsers read them: each
// label of the WHATWG Encoding Standard's table names one encoding, given
// here by the name iconv knows it under. Mail from Outlook says
// "ks_c_5601-1987", "x-sjis" or "iso-8859-8-i", which iconv does not know.

#include <string_view>

namespace quorvane {

// Two encodings iconv has no name for; to_utf8 decodes them itself.
inline constexpr std::string_view charset_replacement = "replacement";
inline constexpr std::string_view charset_user_defined = "x-user-defined";

// The iconv name of the encoding `label` stands for (ASCII case and
// surrounding whitespace ignored), or "" when the label is not in the table.
std::string_view encoding_for_label(std::string_view label);

}  // namespace quorvane
