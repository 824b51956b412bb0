#pragma once
// The three choices the engine asks of the user, and the "Folders too
// large" question of the backup. The candidate lists, initial ticks, log
// lines and the effect on the records' `selected` fields are the same for
// every front end and live here; a front end only shows the rows and lets
// the user change the ticks (choose()).

#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/report.h"

namespace quorvane {

enum select_mode : int {
  SELECT_RECOVER = 1,
  SELECT_ATTACHMENTS = 2,
  SELECT_KEEP = 3,
};

// What came of a question to the user.
enum class choice_outcome { nothing_to_choose, cancelled, chosen };

struct choice_result {
  choice_outcome outcome = choice_outcome::cancelled;
  int count = 0;  // when chosen: the count the question describes

  static choice_result nothing_to_choose() { return {choice_outcome::nothing_to_choose, 0}; }
  static choice_result cancelled() { return {choice_outcome::cancelled, 0}; }
  static choice_result chosen(int count) { return {choice_outcome::chosen, count}; }
  bool operator==(const choice_result&) const = default;
};

struct selection_row {
  mbox_message* message = nullptr;  // the row's message (for attachments, the part's message)
  message_part* part = nullptr;     // attachments only
  bool ticked = false;
  // Attachments only, when a listing asked: its content does not decode
  // cleanly, so it cannot be saved (detached).
  bool undecodable = false;
  // Duplicates only: the row's group (rows of a group are adjacent; -1: the
  // group is the run of equal Message-IDs) and what the row is in it: the
  // rule that chose the kept copy, or why a copy is not proposed.
  int group = -1;
  std::string note;
  // A copy with the kept copy's Message-ID but other content: it stays
  // ticked (kept) unless the user unticks it.
  bool different_content = false;

  static selection_row of(mbox_message* message, message_part* part = nullptr) {
    selection_row row;
    row.message = message;
    row.part = part;
    return row;
  }
};

class chooser {
 public:
  explicit chooser(reporter& log) : log_(log) {}
  virtual ~chooser() = default;

  // Nothing to choose (nothing is shown), cancelled, or chosen with the
  // count the entry describes: the ticked attachments or messages.
  choice_result select_attachments(mbox_folder& folder, bool recursive);
  choice_result select_messages_to_recover(mbox_folder& folder, bool recursive);
  // `list` holds the duplicate candidates with equal ids adjacent; ticked
  // rows are kept, the others get `selected` (to be removed). The count is
  // the number of rows not ticked.
  choice_result select_messages_to_keep(const std::vector<mbox_message*>& list);
  // The same with the groups and initial ticks already decided (rows of a
  // group adjacent, the kept copy ticked).
  choice_result select_copies_to_keep(std::vector<selection_row> rows);

  // The summed folder files exceed what the archive can hold: true copies
  // them uncompressed, false writes nothing.
  virtual bool confirm_uncompressed_backup() = 0;

  // "1" for the first row of every run of equal ids, "0" for the others,
  // starting from an empty previous id (so an empty first id is not ticked).
  static void tick_first_of_runs(std::vector<selection_row>& rows);
  static const char* caption_for(select_mode mode);

 protected:
  // Shows the rows with their initial ticks and lets the user change them.
  // False when the user cancelled.
  virtual bool choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) = 0;

  reporter& log_;
};

// Attachment candidates of one folder: the named parts of live messages,
// in message and part order. A message that is itself one attachment (its
// top part carries the file name) is left out: cutting that part would take
// the separator line and the headers with it.
void add_attachment_candidates(mbox_folder& folder, std::vector<selection_row>& rows);

}  // namespace quorvane
