/*
 * Turns the text of a folder's .msf index into an msf_index and judges whether that index still
 * describes the folder file. parse_msf_index reads the whole Mork store and finds the
 * folder-information and message tables by their kind names. It takes folderSize and folderDate
 * from the first folder-information row, then builds one msf_message per message row, stopping at
 * the first value it cannot read. check_index stats and reads "<folder>.msf", parses it, then
 * compares its recorded size and date with the folder file through index_is_current, ending in
 * missing, damaged, stale or valid.
 */
#include "mailbox/model/msf_index.h"

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "mailbox/model/mork_reader.h"

namespace quorvane {

namespace {

// Numbers Thunderbird stores through its 32- and 64-bit column setters are
// hex; storeToken is a decimal string.
bool parse_number(std::string_view text, int base, std::uint64_t& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, out, base);
  // The whole text must be the number: "12Z" parses 12 but stops before the Z, so it is refused,
  // and a value past 64 bits fails with result_out_of_range.
  return r.ec == std::errc() && r.ptr == end;
}

const mork_table* find_table(const mork_store& store, std::string_view kind) {
  const mork_token token = store.token_of(kind);
  // Token 0 means the file never names this kind, and a table whose kind is 0 names none, so
  // matching it would return a table of unknown kind.
  if (token == 0) return nullptr;
  // When several tables share the kind, the first in the store's list wins.
  for (const mork_table& t : store.tables)
    if (t.kind == token) return &t;
  return nullptr;
}

}  // namespace

bool parse_msf_index(std::string_view text, msf_index& out, std::string& error) {
  // Cleared first so that a failure leaves no messages from an earlier call.
  out = msf_index();
  mork_store store;
  try {
    store = read_mork(text);
  } catch (const mork_error& e) {
    error = e.what();
    return false;
  }
  const mork_table* info = find_table(store, "ns:msg:db:table:kind:dbfolderinfo");
  const mork_table* messages = find_table(store, "ns:msg:db:table:kind:msgs");
  // The folder values come from the first folder-information row, so that table needs a row; the
  // message table may be empty.
  if (info == nullptr || info->rows.empty()) {
    error = "it holds no folder information";
    return false;
  }
  if (messages == nullptr) {
    error = "it holds no message table";
    return false;
  }
  const mork_token folder_size = store.token_of("folderSize");
  const mork_token folder_date = store.token_of("folderDate");
  const mork_row* info_row = store.row(info->rows.front());
  const std::string_view* size_text = info_row && folder_size ? info_row->find(folder_size) : nullptr;
  const std::string_view* date_text = info_row && folder_date ? info_row->find(folder_date) : nullptr;
  std::uint64_t date = 0;
  if (size_text == nullptr || date_text == nullptr || !parse_number(*size_text, 16, out.folder_size) ||
      !parse_number(*date_text, 16, date) || date > 0xffffffffu) {
    error = "its folder size or date is missing or not a number";
    return false;
  }
  out.folder_date = static_cast<std::uint32_t>(date);

  const mork_token message_id = store.token_of("message-id");
  const mork_token flags = store.token_of("flags");
  const mork_token keywords = store.token_of("keywords");
  const mork_token grow = store.token_of("growKeywords");
  const mork_token store_token = store.token_of("storeToken");
  const mork_token msg_offset = store.token_of("msgOffset");
  const mork_token message_size = store.token_of("size");
  const auto cell = [](const mork_row& row, mork_token column) -> const std::string_view* {
    return column ? row.find(column) : nullptr;
  };
  out.messages.reserve(messages->rows.size());
  for (const mork_row_key& key : messages->rows) {
    const mork_row* row = store.row(key);
    // A key listed in the table whose row the store lacks is skipped, not an error.
    if (row == nullptr) continue;
    msf_message m;
    m.key = key.id;
    char hex_key[24];
    // The key as hex for error texts, e.g. id 255 gives "FF".
    std::snprintf(hex_key, sizeof hex_key, "%llX", static_cast<unsigned long long>(key.id));
    const std::string_view* token = cell(*row, store_token);
    const std::string_view* offset = cell(*row, msg_offset);
    bool ok = false;
    // A non-empty decimal storeToken wins; otherwise the hex msgOffset is used, so storeToken
    // "1024" and msgOffset "400" both give offset 1024.
    if (token != nullptr && !token->empty())
      ok = parse_number(*token, 10, m.offset);
    else if (offset != nullptr)
      ok = parse_number(*offset, 16, m.offset);
    if (!ok) {
      error = std::string("message row ") + hex_key + " has no valid place in the folder";
      return false;
    }
    std::uint64_t value = 0;
    if (const std::string_view* f = cell(*row, flags)) {
      if (!parse_number(*f, 16, value) || value > 0xffffffffu) {
        error = std::string("message row ") + hex_key + " has flags that are not a number";
        return false;
      }
      m.flags = static_cast<std::uint32_t>(value);
    }
    // A row without a size column keeps size 0.
    if (const std::string_view* z = cell(*row, message_size)) {
      if (!parse_number(*z, 16, m.size)) {
        error = std::string("message row ") + hex_key + " has a size that is not a number";
        return false;
      }
    }
    if (const std::string_view* g = cell(*row, grow)) {
      // An empty growKeywords is read as false without being parsed.
      if (!g->empty() && !parse_number(*g, 16, value)) {
        error = std::string("message row ") + hex_key + " has a growKeywords that is not a number";
        return false;
      }
      m.grow_keywords = !g->empty() && value != 0;
    }
    // Copied, since the store's views point into `text` or into the store itself, and neither
    // lives as long as `out`.
    if (const std::string_view* k = cell(*row, keywords)) m.keywords = std::string(*k);
    if (const std::string_view* id = cell(*row, message_id)) m.message_id = std::string(*id);
    out.messages.push_back(std::move(m));
  }
  return true;
}

bool index_is_current(std::uint64_t folder_size, std::uint32_t folder_date, std::uint64_t size,
                      std::int64_t mtime_seconds, std::int32_t leeway) {
  if (size != folder_size) return false;
  // Thunderbird trusts the index of an empty folder whatever its time.
  if (size == 0) return true;
  const auto seconds = static_cast<std::uint32_t>(mtime_seconds);
  // With no leeway the times must match to the second.
  if (leeway == 0) return seconds == folder_date;
  // The difference of the two 32-bit times taken as signed, as Thunderbird
  // takes it, so that times either side of the index's date count alike.
  const auto difference = static_cast<std::int32_t>(seconds - folder_date);
  // Widened before negating so a difference of -2^31 does not overflow; a negative leeway then
  // never passes.
  const std::int64_t distance = difference < 0 ? -static_cast<std::int64_t>(difference) : difference;
  return distance <= leeway;
}

index_check check_index(file_system& fs, const std::string& folder_path, std::int32_t leeway) {
  index_check result;
  const std::string path = folder_path + ".msf";
  file_info index_info;
  // An empty index (left by a crash before anything was written) holds
  // nothing: as good as none.
  if (!fs.stat(path, index_info) || !index_info.is_file) return result;
  if (index_info.size == 0) {
    result.empty_file = true;
    return result;
  }
  std::string text;
  if (!fs.read_whole_file(path, text)) {
    result.state = index_state::damaged;
    result.reason = describe_error(path, errno);
    return result;
  }
  if (!parse_msf_index(text, result.index, result.reason)) {
    result.state = index_state::damaged;
    return result;
  }
  file_info folder_info;
  if (!fs.stat(folder_path, folder_info) || !folder_info.is_file) {
    result.state = index_state::stale;
    result.reason = "its folder file is missing";
    return result;
  }
  // Thunderbird compares whole seconds, rounded down.
  const std::int64_t seconds = folder_info.mtime_ns >= 0 ? folder_info.mtime_ns / 1000000000
                                                         : -((-folder_info.mtime_ns + 999999999) / 1000000000);
  // The floor division above gives -1 second for an mtime of -1 ns, not 0.
  if (!index_is_current(result.index.folder_size, result.index.folder_date, folder_info.size, seconds, leeway)) {
    result.state = index_state::stale;
    result.reason = "it was written for a folder file of " + std::to_string(result.index.folder_size) +
                    " bytes, the file has " + std::to_string(folder_info.size);
    // Equal sizes leave only the time as the mismatch, so the size text is replaced.
    if (folder_info.size == result.index.folder_size) result.reason = "the folder file changed after it was written";
    return result;
  }
  result.state = index_state::valid;
  return result;
}

}  // namespace quorvane
