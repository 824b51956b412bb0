/*
 * Reads a Mork 1.4 text, after checking its exact header line, into a mork_store of column names,
 * rows and tables. One parser walks the text once with a position `pos_` and a bound `end_`.
 * Dictionaries fill the column names and the atom table, rows gather cells keyed by column token,
 * and tables gather row keys, which run() puts in order at the end. Transaction groups narrow
 * `end_` to their committed span and are parsed in place, while aborted or unfinished groups are
 * skipped. Cell values are views into the input text or into strings the store owns, so the text
 * must outlive the returned store.
 */
#include "mailbox/model/mork_reader.h"

#include <algorithm>

namespace quorvane {

// Returns the first cell with that column; parse_row keeps at most one cell per column, so it is
// the only one. The pointer stays valid only while the row's cells are not changed.
const std::string_view* mork_row::find(mork_token column) const {
  for (const auto& cell : cells)
    if (cell.first == column) return &cell.second;
  return nullptr;
}

// Reverse lookup by scanning every name; 0 means no column has this name.
mork_token mork_store::token_of(std::string_view name) const {
  for (const auto& entry : column_names)
    if (entry.second == name) return entry.first;
  return 0;
}

// nullptr when no row has this id and scope.
const mork_row* mork_store::row(const mork_row_key& key) const {
  const auto it = rows.find(key);
  return it == rows.end() ? nullptr : &it->second;
}

namespace {

// run() compares the file's first bytes with this text exactly, so any other first line is
// rejected.
constexpr std::string_view magic = "// <!-- <mdb:mork:z v=\"1.4\"/> -->";
// Names longer than one byte are numbered upward from 2^40 in order of first sight: the first gets
// 1099511627776, the next one more.
constexpr mork_token first_long_name = mork_token{1} << 40;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A table while it is being read: `members` maps each row key to the number it got when it was
// first added.
struct building_table {
  mork_table table;
  std::unordered_map<mork_row_key, std::uint64_t, mork_row_key_hash> members;  // key -> order added
  // Only grows, even after a removal or a cut, so a row that is removed and added again moves to
  // the end.
  std::uint64_t next = 0;
};

class parser {
 public:
  explicit parser(std::string_view text) : text_(text) {}

  mork_store run() {
    if (text_.substr(0, magic.size()) != magic) fail("not a Mork 1.4 file (its first line is not the Mork header)");
    pos_ = magic.size();
    // At top level the bound is the whole text and groups are allowed.
    parse_items(text_.size(), false);
    for (building_table& b : tables_) {
      // `members` is unordered, so its entries are sorted by their numbers. Example: A gets 0, B
      // gets 1, A is removed and added again with 2, giving the order B, A.
      std::vector<std::pair<std::uint64_t, mork_row_key>> order;
      order.reserve(b.members.size());
      for (const auto& m : b.members) order.emplace_back(m.second, m.first);
      std::sort(order.begin(), order.end(), [](const auto& a, const auto& c) { return a.first < c.first; });
      for (const auto& o : order) b.table.rows.push_back(o.second);
      store_.tables.push_back(std::move(b.table));
    }
    // Long names go into `column_names` only after parsing, so token_of can find them too; emplace
    // keeps any entry a dictionary already gave the same token.
    for (const auto& name : long_names_) store_.column_names.emplace(name.second, name.first);
    return std::move(store_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    const std::size_t at = std::min(pos_, text_.size());
    const long long line = 1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    throw mork_error("line " + std::to_string(line) + ": " + what);
  }

  // Inside a group `end_` is the group's closing marker, so nothing after it is read as part of
  // the group.
  bool at_end() const { return pos_ >= end_; }
  char peek() const { return pos_ < end_ ? text_[pos_] : '\0'; }

  // Blanks, line ends and "//" comments, which Thunderbird writes after a
  // dictionary's opening.
  void skip_space() {
    // A "//" comment is skipped up to, not including, its line end; the next pass of the loop
    // skips the line end.
    while (pos_ < end_) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < end_ && text_[pos_ + 1] == '/') {
        while (pos_ < end_ && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  void expect(char c, const char* where) {
    skip_space();
    if (peek() != c) fail(std::string("expected '") + c + "' " + where);
    ++pos_;
  }

  // At most 16 hex digits, so the value fits in 64 bits; a 17th digit fails, and so does no digit
  // at all.
  std::uint64_t read_hex(const char* what) {
    const std::size_t start = pos_;
    std::uint64_t value = 0;
    while (pos_ < end_ && hex_value(text_[pos_]) >= 0) {
      if (pos_ - start >= 16) fail(std::string(what) + " longer than 16 hex digits");
      value = value * 16 + static_cast<std::uint64_t>(hex_value(text_[pos_]));
      ++pos_;
    }
    if (pos_ == start) fail(std::string("expected a hex ") + what);
    return value;
  }

  // A literal name (a column or scope written out): up to '=', '^', ')',
  // ']', '}' or a blank.
  mork_token read_name() {
    const std::size_t start = pos_;
    while (pos_ < end_) {
      const char c = text_[pos_];
      if (c == '=' || c == '^' || c == ')' || c == ']' || c == '}' || c == '(' || c == ' ' || c == '\n' || c == '\r' ||
          c == '\t')
        break;
      ++pos_;
    }
    if (pos_ == start) fail("expected a name");
    return name_token(text_.substr(start, pos_ - start));
  }

  // A one-byte name is its own byte value ("a" gives 0x61) and is also recorded as a column name,
  // unless that token already has one. A longer name reuses a long-name token, or the id of a
  // dictionary column of the same text, before a new token is made.
  mork_token name_token(std::string_view name) {
    if (name.size() == 1) {
      const auto token = static_cast<mork_token>(static_cast<unsigned char>(name[0]));
      store_.column_names.emplace(token, std::string(name));
      return token;
    }
    const auto it = long_names_.find(std::string(name));
    if (it != long_names_.end()) return it->second;
    for (const auto& entry : store_.column_names)
      if (entry.second == name) return entry.first;
    const mork_token token = first_long_name + long_names_.size();
    long_names_.emplace(std::string(name), token);
    return token;
  }

  // A column or scope: "^hex" or a literal name.
  mork_token read_column() {
    // A "^hex" column is used as its number and is not checked against any dictionary.
    if (peek() == '^') {
      ++pos_;
      return read_hex("column id");
    }
    return read_name();
  }

  // "id" or "id:scope"; the scope defaults to `scope`.
  mork_row_key read_mid(mork_token scope) {
    // "1A" gives id 0x1A in the default scope; "1A:^80" gives scope 0x80.
    mork_row_key key;
    key.id = read_hex("id");
    key.scope = scope;
    if (peek() == ':') {
      ++pos_;
      if (at_end()) fail("the file ends inside an id");
      key.scope = read_column();
    }
    return key;
  }

  // A value after '=', up to the unescaped ')'. "\" takes the next byte as
  // it is, "\" before a line end continues the value on the next line, and
  // "$hh" is a byte in hex.
  std::string_view read_value() {
    // Most values hold no escape and no line break: a view of the text.
    const std::size_t start = pos_;
    // Fast path: a value with no escape and no line end up to ')' is returned as a view of the
    // text without copying.
    std::size_t scan = pos_;
    while (scan < end_) {
      const char c = text_[scan];
      if (c == ')') {
        pos_ = scan + 1;
        return text_.substr(start, scan - start);
      }
      if (c == '\\' || c == '$' || c == '\n' || c == '\r') break;
      ++scan;
    }
    // Otherwise the text read so far is copied into a string the store owns, the rest is unescaped
    // into it, and the returned view refers to that copy.
    std::string& value = store_.unescaped.emplace_back(text_.substr(start, scan - start));
    pos_ = scan;
    while (true) {
      if (pos_ >= end_) fail("the file ends inside a value");
      const char c = text_[pos_++];
      if (c == ')') return value;
      if (c == '\\') {
        if (pos_ >= end_) fail("the file ends inside a value");
        const char next = text_[pos_++];
        if (next == '\n' || next == '\r') {
          // A backslash before CR LF or LF CR consumes both bytes. Before LF LF only the first is
          // consumed, and the second is then dropped as a bare line end.
          if (pos_ < end_ && (text_[pos_] == '\n' || text_[pos_] == '\r') && text_[pos_] != next) ++pos_;
          continue;
        }
        value.push_back(next);
      } else if (c == '$') {
        // Needs both hex digits before `end_`.
        if (pos_ + 2 > end_) fail("the file ends inside a $ escape");
        const int high = hex_value(text_[pos_]);
        const int low = hex_value(text_[pos_ + 1]);
        if (high < 0 || low < 0) fail("'$' not followed by two hex digits");
        value.push_back(static_cast<char>(high * 16 + low));
        pos_ += 2;
      } else if (c == '\n' || c == '\r') {
        // A bare line end inside a value is a break Mork's writer put in,
        // not part of the value.
      } else {
        value.push_back(c);
      }
    }
  }

  // The rest of a cell after '(' : its column and its value, a literal or
  // an atom ("^hex", or "^hex:scope" for an atom of another dictionary).
  std::pair<mork_token, std::string_view> read_cell() {
    skip_space();
    if (at_end()) fail("the file ends inside a cell");
    const mork_token column = read_column();
    skip_space();
    if (at_end()) fail("the file ends inside a cell");
    const char c = peek();
    if (c == '=') {
      ++pos_;
      return {column, read_value()};
    }
    if (c != '^') fail("expected '=' or '^' in a cell");
    ++pos_;
    // An atom reference with no scope, or scope "a", looks in the atom dictionary; scope "c" looks
    // in the column names.
    const std::uint64_t atom = read_hex("atom id");
    bool in_columns = false;
    if (peek() == ':') {
      ++pos_;
      const mork_token scope = read_column();
      if (scope == 'c')
        in_columns = true;
      else if (scope != 'a')
        fail("atom of an unknown dictionary");
    }
    expect(')', "after an atom reference");
    if (in_columns) {
      const auto it = store_.column_names.find(atom);
      if (it == store_.column_names.end()) fail("reference to an undefined column " + hex(atom));
      return {column, std::string_view(it->second)};
    }
    const auto it = atoms_.find(atom);
    if (it == atoms_.end()) fail("reference to an undefined atom " + hex(atom));
    return {column, it->second};
  }

  // Upper-case hex without leading zeros, for messages: 255 gives "FF", 0 gives "0".
  static std::string hex(std::uint64_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    do {
      s.insert(s.begin(), digits[v & 15]);
      v >>= 4;
    } while (v != 0);
    return s;
  }

  // After '<': "<(a=c)>"-style metadata choose the dictionary; then
  // "(hex=value)" entries up to '>'.
  void parse_dict() {
    // Entries go to the atom dictionary until a metadata cell (a=c) switches to column names.
    // Later entries with the same id overwrite earlier ones in either dictionary.
    bool columns = false;
    while (true) {
      skip_space();
      if (at_end()) fail("the file ends inside a dictionary");
      const char c = text_[pos_++];
      if (c == '>') return;
      if (c == '<') {
        while (true) {
          skip_space();
          if (at_end()) fail("the file ends inside a dictionary's metadata");
          const char m = text_[pos_++];
          if (m == '>') break;
          if (m != '(') fail("unexpected byte in a dictionary's metadata");
          const auto cell = read_cell();
          // Metadata cells of any other column are read and ignored.
          if (cell.first == 'a') {
            if (cell.second == "c")
              columns = true;
            else if (cell.second == "a")
              columns = false;
            else
              fail("dictionary of unknown scope '" + std::string(cell.second) + "'");
          }
        }
        continue;
      }
      if (c != '(') fail("unexpected byte in a dictionary");
      skip_space();
      const std::uint64_t id = read_hex("dictionary id");
      skip_space();
      if (peek() != '=') fail("expected '=' in a dictionary entry");
      ++pos_;
      const std::string_view value = read_value();
      if (columns)
        store_.column_names[id] = std::string(value);
      else
        atoms_[id] = value;
    }
  }

  // After '[': an optional '-' (the row's cells are cut first), its id,
  // and its cells; a '-' before a cell removes that column.
  mork_row_key parse_row(mork_token default_scope) {
    skip_space();
    bool cut = false;
    if (peek() == '-') {
      cut = true;
      ++pos_;
    }
    const mork_row_key key = read_mid(default_scope);
    // operator[] creates the row on its first mention, even with no cells. Later mentions of the
    // same key update the same row.
    mork_row& row = store_.rows[key];
    if (cut) row.cells.clear();
    // Reserves space only for a row seen for the first time.
    if (row.cells.capacity() == 0) row.cells.reserve(16);
    bool minus = false;
    while (true) {
      skip_space();
      if (at_end()) fail("the file ends inside a row");
      const char c = text_[pos_++];
      if (c == ']') break;
      if (c == '-') {
        minus = true;
      } else if (c == '(') {
        auto cell = read_cell();
        // A cell whose column is already present replaces that value rather than adding a second
        // cell.
        const auto it = std::find_if(row.cells.begin(), row.cells.end(),
                                     [&](const auto& existing) { return existing.first == cell.first; });
        if (minus) {
          if (it != row.cells.end()) row.cells.erase(it);
        } else if (it != row.cells.end()) {
          it->second = cell.second;
        } else {
          row.cells.push_back(cell);
        }
        // A '-' applies only to the cell right after it.
        minus = false;
      } else if (c == '[') {
        // Row metadata: cells Thunderbird never uses for messages.
        while (true) {
          skip_space();
          if (at_end()) fail("the file ends inside a row's metadata");
          const char m = text_[pos_++];
          if (m == ']') break;
          if (m != '(') fail("unexpected byte in a row's metadata");
          // Read only to check the syntax; the cells are dropped.
          read_cell();
        }
      } else {
        fail("unexpected byte in a row");
      }
    }
    return key;
  }

  // Tables are created on first mention with their scope and id, and are stored in that order.
  building_table& table_for(const mork_row_key& key) {
    const auto it = table_index_.find(key);
    if (it != table_index_.end()) return tables_[it->second];
    table_index_.emplace(key, tables_.size());
    tables_.emplace_back();
    tables_.back().table.scope = key.scope;
    tables_.back().table.id = key.id;
    return tables_.back();
  }

  // After '{': an optional '-' (all its rows are removed first), its id,
  // its metadata "{...}" with the kind, then rows and row ids, each added,
  // or removed when a '-' comes before it.
  void parse_table() {
    skip_space();
    bool cut = false;
    if (peek() == '-') {
      cut = true;
      ++pos_;
    }
    // A table's own id has default scope 0; its rows default to the table's scope.
    const mork_row_key key = read_mid(0);
    building_table& table = table_for(key);
    // A cut empties the members, but `next` keeps counting.
    if (cut) table.members.clear();
    // Adding a row that is already a member keeps its first position.
    const auto place = [&](const mork_row_key& row, bool remove) {
      if (remove)
        table.members.erase(row);
      else if (table.members.find(row) == table.members.end())
        table.members.emplace(row, table.next++);
    };
    bool minus = false;
    while (true) {
      skip_space();
      if (at_end()) fail("the file ends inside a table");
      const char c = peek();
      if (c == '}') {
        ++pos_;
        return;
      }
      if (c == '-') {
        ++pos_;
        minus = true;
      } else if (c == '{') {
        ++pos_;
        parse_table_meta(table.table);
      } else if (c == '[') {
        ++pos_;
        place(parse_row(key.scope), minus);
        minus = false;
      } else if (hex_value(c) >= 0) {
        // A bare row id adds or removes that row without defining cells.
        place(read_mid(key.scope), minus);
        minus = false;
      } else {
        fail("unexpected byte in a table");
      }
    }
  }

  void parse_table_meta(mork_table& table) {
    while (true) {
      skip_space();
      if (at_end()) fail("the file ends inside a table's metadata");
      const char c = peek();
      if (c == '}') {
        ++pos_;
        return;
      }
      if (c == '(') {
        ++pos_;
        const auto cell = read_cell();
        // The kind goes through name_token, so it is the same token as a column name of the same
        // text and can be found with token_of.
        if (cell.first == 'k') table.kind = name_token(cell.second);
      } else if (hex_value(c) >= 0) {
        // The metadata row's id is read and dropped.
        read_mid(0);  // the table's metadata row: nothing Thunderbird keeps there matters here
      } else {
        fail("unexpected byte in a table's metadata");
      }
    }
  }

  // substr clamps at the end, so a match cut short by the end of the text gives false.
  static bool starts(std::string_view text, std::size_t at, std::string_view what) {
    return text.substr(at, what.size()) == what;
  }

  // "@$${id{@" ... "@$$}id}@" commits a group; "@$$}~~}@" aborts it.
  void parse_group() {
    // The caller has already checked that "@$${" is here.
    pos_ += 4;  // "@$${"
    const std::uint64_t id = read_hex("group id");
    if (!starts(text_, pos_, "{@")) fail("malformed group start");
    pos_ += 2;
    const std::size_t close = text_.find("@$$}", pos_);
    // The search runs to the end of the text, so a closing marker past the current bound counts as
    // missing. Parsing then stops, and everything read before the group is kept.
    if (close == std::string_view::npos || close >= end_) {
      // Thunderbird stopped while appending this change.
      pos_ = end_;
      return;
    }
    std::size_t after = close + 4;
    // An aborted group is skipped without parsing its contents.
    if (starts(text_, after, "~~}@")) {
      pos_ = after + 4;
      return;
    }
    // The closing id is checked before the contents are parsed, so a mismatch fails before any of
    // the group's changes are applied.
    const std::size_t saved_pos = pos_;
    pos_ = after;
    if (read_hex("group id") != id) fail("group ends with another group's id");
    if (!starts(text_, pos_, "}@")) fail("malformed group end");
    after = pos_ + 2;
    pos_ = saved_pos;
    // The contents are parsed with the bound at the closing marker; nested groups there fail.
    parse_items(close, true);
    pos_ = after;
  }

  void parse_items(std::size_t end, bool in_group) {
    // The outer bound is saved and restored, so a group's narrower bound ends with the group.
    const std::size_t outer_end = end_;
    end_ = end;
    while (true) {
      skip_space();
      if (at_end()) break;
      const char c = text_[pos_];
      if (c == '<') {
        ++pos_;
        parse_dict();
      } else if (c == '{') {
        ++pos_;
        parse_table();
      } else if (c == '[') {
        ++pos_;
        parse_row(0);
      } else if (c == '@' && starts(text_, pos_, "@$${")) {
        if (in_group) fail("group inside a group");
        parse_group();
      } else {
        // A printable byte is shown as is, any other in hex.
        fail(std::string("unexpected byte '") + (c >= 0x20 && c < 0x7f ? std::string(1, c) : hex(c & 0xff)) + "'");
      }
    }
    end_ = outer_end;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t end_ = static_cast<std::size_t>(-1);
  mork_store store_;
  // Atoms never enter the store directly; they reach it only as cell values.
  std::unordered_map<std::uint64_t, std::string_view> atoms_;
  // Maps name to token while parsing; run() reverses it into `column_names`.
  std::unordered_map<std::string, mork_token> long_names_;
  std::vector<building_table> tables_;
  // Row key of a table to its index in `tables_`.
  std::unordered_map<mork_row_key, std::size_t, mork_row_key_hash> table_index_;
};

}  // namespace

// Throws mork_error on a malformed text, with its line number in the message.
mork_store read_mork(std::string_view text) {
  parser p(text);
  return p.run();
}

}  // namespace quorvane
