/*
 * Parses one JSON text by recursive descent into a tree of json_value. A reader borrows the text
 * and keeps a single offset. value() skips white space and dispatches on the first character to
 * object(), array(), string(), a literal word or number(), and each of these advances the offset
 * past what it consumed. document() parses one value, then demands that only white space remains.
 * Any fault throws std::runtime_error naming the offset reached.
 */
#include "support/json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace quorvane::testing {

const char* json_value::kind_name() const {
  static const char* names[] = {"null", "boolean", "number", "string", "array", "object"};
  // Indexing by the enum value only works because the names follow the order of kind_t.
  return names[kind];
}

namespace {

class reader {
 public:
  // Only a reference is kept, so the text must outlive the reader; read_json() creates and uses
  // the reader within one expression.
  explicit reader(const std::string& text) : s_(text) {}

  json_value document() {
    json_value v = value();
    space();
    if (at_ != s_.size()) fail("text after the document");
    return v;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
  }
  void space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  bool take(const std::string& word) {
    // Matches the word as a prefix only; whatever follows is left for the next check to judge.
    if (s_.compare(at_, word.size(), word) != 0) return false;
    at_ += word.size();
    return true;
  }
  void expect(char c) {
    space();
    // Skips white space itself, so callers need not.
    if (at_ >= s_.size() || s_[at_] != c) fail(std::string("expected '") + c + "'");
    ++at_;
  }

  json_value value() {
    space();
    if (at_ >= s_.size()) fail("unexpected end");
    // A default json_value is already null, so the null branch assigns nothing, and false needs
    // only the kind because flag starts false.
    json_value v;
    const char c = s_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') {
      v.kind = json_value::string;
      v.text = string();
    } else if (take("true")) {
      v.kind = json_value::boolean;
      v.flag = true;
    } else if (take("false")) {
      v.kind = json_value::boolean;
    } else if (take("null")) {
    } else {
      v.kind = json_value::number;
      v.num = number();
    }
    return v;
  }

  double number() {
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // After an optional minus sign a digit must follow. Any first character that begins no other
    // value ends up here as "bad value".
    if (at_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[at_]))) fail("bad value");
    // A zero followed by another digit is refused: "01" fails, while "0", "0.5" and "-0" pass.
    if (s_[at_] == '0' && at_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[at_ + 1])))
      fail("leading zero");
    // After the first digit, digits, '.', 'e', 'E', '+' and '-' are taken in one run, and strtod
    // converts that run.
    while (at_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[at_])) || s_[at_] == '.' || s_[at_] == 'e' ||
                               s_[at_] == 'E' || s_[at_] == '+' || s_[at_] == '-'))
      ++at_;
    return std::strtod(s_.substr(start, at_ - start).c_str(), nullptr);
  }

  std::string string() {
    ++at_;  // the opening quote
    std::string out;
    while (true) {
      if (at_ >= s_.size()) fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return out;
      // JSON requires bytes below 0x20 to be escaped, so a raw tab or line end inside a string
      // fails; bytes of 0x80 and above pass through unchanged.
      if (c < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) fail("unterminated escape");
      const char e = s_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // Exactly four hex digits must follow, and all four are checked before any are consumed.
          if (at_ + 4 > s_.size()) fail("short \\u escape");
          for (std::size_t k = 0; k < 4; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(s_[at_ + k]))) fail("bad \\u escape");
          out += "\\u" + s_.substr(at_, 4);  // kept as written: the tests compare text
          at_ += 4;
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  json_value array() {
    json_value v;
    v.kind = json_value::array;
    ++at_;
    space();
    // An empty array is handled first, so the loop always begins with a value.
    if (at_ < s_.size() && s_[at_] == ']') {
      ++at_;
      return v;
    }
    while (true) {
      v.items.push_back(value());
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      // A trailing comma fails: after "[1," the call to value() meets ']' and reports bad value.
      expect(']');
      return v;
    }
  }

  json_value object() {
    json_value v;
    v.kind = json_value::object;
    ++at_;
    space();
    if (at_ < s_.size() && s_[at_] == '}') {
      ++at_;
      return v;
    }
    while (true) {
      space();
      // Keys must be strings. A '}' directly after a comma lands here, so a trailing comma in an
      // object fails as well.
      if (at_ >= s_.size() || s_[at_] != '"') fail("expected a key");
      const std::string key = string();
      // A repeated key is refused instead of overwriting the earlier value.
      if (v.members.count(key) != 0) fail("key given twice: " + key);
      expect(':');
      v.members[key] = value();
      // members is a std::map and therefore sorted by key; member_order keeps the keys in the
      // order the text gave them.
      v.member_order.push_back(key);
      space();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      expect('}');
      return v;
    }
  }

  const std::string& s_;
  std::size_t at_ = 0;
};

}  // namespace

json_value read_json(const std::string& document) { return reader(document).document(); }

}  // namespace quorvane::testing
