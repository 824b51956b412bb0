#pragma once
// The command line's answers to the engine's questions. There is nobody to
// ask, so the answers come from options: by default every offered row is
// taken as the mode's default (recover and attachments: all rows ticked;
// keep: the first copy of every group ticked), `--pick 1,4,7` ticks exactly
// the rows at those positions of the offered list, and list-only mode
// prints the offered rows and answers "cancelled", so nothing changes.

#include <cstdio>
#include <string>
#include <vector>

#include "mailbox/ops/selection.h"

namespace quorvane::cli {

class cli_chooser : public chooser {
 public:
  explicit cli_chooser(reporter& log, std::FILE* out = stdout) : chooser(log), out_(out) {}

  // 1-based positions in the offered list; an empty list keeps the default.
  void set_picks(std::vector<int> picks) { picks_ = std::move(picks); }
  void set_list_only(bool on) { list_only_ = on; }
  // List-only mode prints one JSON document instead of the rows' lines.
  void set_json(bool on) { json_ = on; }
  // "Copy the folders uncompressed?": nobody to ask, so no.
  bool confirm_uncompressed_backup() override { return false; }

  // "1,4,7" (ranges "2-5" allowed) into positions; throws usage_error on
  // anything else, naming the option.
  static std::vector<int> parse_picks(const std::string& text, const std::string& option = "--pick");
  // One row per line, tab-separated: position, folder path, date, sender,
  // subject (the file name for attachments), size.
  static void print_rows(std::FILE* out, select_mode mode, const std::vector<selection_row>& rows);
  // The same rows as the "messages" array of a JSON document.
  static void print_rows_json(select_mode mode, const std::vector<selection_row>& rows);

 protected:
  bool choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) override;
  // The ticks when no --pick was given.
  virtual void default_ticks(select_mode mode, std::vector<selection_row>& rows);

 private:
  std::FILE* out_;
  std::vector<int> picks_;
  bool list_only_ = false;
  bool json_ = false;
};

}  // namespace quorvane::cli
