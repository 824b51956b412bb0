#pragma once
// Reads the Mork text format that Thunderbird's .msf index files are
// written in: dictionaries of column names and atoms, tables, rows and
// their cells, and the group transactions appended by every later change,
// each committed or aborted, with row and table updates ("-" cuts).
//
// The reader is strict: whatever it does not understand is an error with
// the line it was found on, never a guess. An index read wrong would put
// wrong flags into a folder file.

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

class mork_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Column and scope names become numbers ("tokens"): the hex id of a column
// dictionary entry, the byte of a one-character literal name, or a number
// from 2^40 on for a longer literal name.
using mork_token = std::uint64_t;

struct mork_row_key {
  mork_token scope = 0;
  std::uint64_t id = 0;
  bool operator==(const mork_row_key& o) const { return scope == o.scope && id == o.id; }
};

struct mork_row_key_hash {
  std::size_t operator()(const mork_row_key& k) const {
    return std::hash<std::uint64_t>()(k.id * 0x9E3779B97F4A7C15ull ^ k.scope);
  }
};

// Values are views: into the text read when they hold no escape (most
// do), otherwise into the store's own copies. An index of tens of
// megabytes is read without copying each of its values.
struct mork_row {
  std::vector<std::pair<mork_token, std::string_view>> cells;  // column, value
  // The cell's value, or null when the row has no such column.
  const std::string_view* find(mork_token column) const;
};

struct mork_table {
  mork_token scope = 0;  // the scope of its rows
  std::uint64_t id = 0;
  mork_token kind = 0;  // 0 when the table names none
  // Row keys in the order they were added.
  std::vector<mork_row_key> rows;
};

struct mork_store {
  std::unordered_map<mork_row_key, mork_row, mork_row_key_hash> rows;
  std::vector<mork_table> tables;
  // Column names by token, for the tokens of the column dictionary and of
  // literal names.
  std::unordered_map<mork_token, std::string> column_names;
  // Values that had escapes, unescaped; a deque keeps them in place.
  std::deque<std::string> unescaped;

  // The token of a column or scope name; 0 when the file never names it.
  mork_token token_of(std::string_view name) const;
  const mork_row* row(const mork_row_key& key) const;
};

// Parses a whole Mork 1.4 text, which must outlive the store. A group transaction that was aborted, or
// that the file ends inside (Thunderbird stopped while writing it), is left
// out, as Thunderbird leaves it out. Throws mork_error naming the line.
mork_store read_mork(std::string_view text);

}  // namespace quorvane
