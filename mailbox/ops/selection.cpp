/*
 * Builds the candidate rows for the three questions put to the user and hands them to the front
 * end's choose(). When the user confirms, the ticks are written back into the `selected` fields of
 * the messages and parts. Attachments come from the live messages of the folder and those below
 * it, recovery from each folder's deleted list, and duplicates from a list prepared by the caller.
 * The flags are reset before the prompt, so an empty list or a cancel leaves the rows' records
 * unselected.
 */
#include "mailbox/ops/selection.h"

#include <utility>

namespace quorvane {

namespace {

// Resets each message and each of its parts, so that ticks from an earlier question do not carry
// into this one.
void clear_selection(mbox_folder& folder) {
  for (auto& m : folder.messages) {
    m->selected = false;
    for (auto& p : m->parts) p->selected = false;
  }
}

}  // namespace

// A mode outside the switch falls through to an empty caption.
const char* chooser::caption_for(select_mode mode) {
  switch (mode) {
    case SELECT_ATTACHMENTS:
      return "Select attachments to delete";
    case SELECT_RECOVER:
      return "Select messages to recover";
    case SELECT_KEEP:
      return "Select the messages to keep";
  }
  return "";
}

void add_attachment_candidates(mbox_folder& folder, std::vector<selection_row>& rows) {
  for (auto& m : folder.messages) {
    // A message that is_deleted reports as deleted offers none of its attachments.
    if (is_deleted(*m)) continue;
    for (message_part* p : m->attachments) {
      if (p->parent == nullptr) continue;
      rows.push_back(selection_row::of(m.get(), p));
    }
  }
}

// Example: ids A, A, B, B give the ticks on, off, on, off.
void chooser::tick_first_of_runs(std::vector<selection_row>& rows) {
  std::string previous;
  for (auto& row : rows) {
    row.ticked = row.message->message_id != previous;
    previous = row.message->message_id;
  }
}

choice_result chooser::select_attachments(mbox_folder& folder, bool recursive) {
  log_.write_log("Prompting user to select attachments to delete...", LOG_LEVEL1);
  std::vector<selection_row> rows;
  for (mbox_folder* f : folder_and_below(folder, recursive)) {
    // Each folder is cleared before its rows are collected, so a cancel leaves nothing selected in
    // the folders walked.
    clear_selection(*f);
    add_attachment_candidates(*f, rows);
  }
  if (rows.empty()) {
    log_.write_log("No attachments", LOG_LEVEL1);
    return choice_result::nothing_to_choose();
  }
  if (!choose(SELECT_ATTACHMENTS, caption_for(SELECT_ATTACHMENTS), rows)) {
    log_.write_log("Attachment selection cancelled.", LOG_LEVEL1);
    return choice_result::cancelled();
  }
  int count = 0;
  for (auto& row : rows) {
    // Each row's part takes its tick, and a ticked part also marks its message. A message with two
    // ticked parts is marked once but adds two to the count.
    row.part->selected = row.ticked;
    if (row.ticked) {
      row.part->message->selected = true;
      ++count;
    }
  }
  log_.write_log(strf("%d attachments selected.", count), LOG_LEVEL1);
  return choice_result::chosen(count);
}

choice_result chooser::select_messages_to_recover(mbox_folder& folder, bool recursive) {
  // "Promting" as the log has always spelled it (see docs/naming.md).
  log_.write_log("Promting user to select messages to recover...", LOG_LEVEL1);
  std::vector<selection_row> rows;
  // Only the folders' deleted lists are offered. Each message is unselected before the prompt, so
  // a cancel leaves it that way.
  auto add = [&rows](mbox_folder& f) {
    for (mbox_message* m : f.deleted) {
      m->selected = false;
      rows.push_back(selection_row::of(m));
    }
  };
  for (mbox_folder* f : folder_and_below(folder, recursive)) add(*f);
  if (rows.empty()) {
    log_.write_log("No deleted messages", LOG_LEVEL1);
    return choice_result::nothing_to_choose();
  }
  if (!choose(SELECT_RECOVER, caption_for(SELECT_RECOVER), rows)) return choice_result::cancelled();
  int count = 0;
  for (auto& row : rows) {
    row.message->selected = row.ticked;
    if (row.ticked) ++count;
  }
  log_.write_log(strf("%d messages selected.", count), LOG_LEVEL1);
  return choice_result::chosen(count);
}

choice_result chooser::select_messages_to_keep(const std::vector<mbox_message*>& list) {
  std::vector<selection_row> rows;
  rows.reserve(list.size());
  for (mbox_message* m : list) rows.push_back(selection_row::of(m));
  tick_first_of_runs(rows);
  return select_copies_to_keep(std::move(rows));
}

choice_result chooser::select_copies_to_keep(std::vector<selection_row> rows) {
  log_.write_log("Promting user to select which messages to keep...", LOG_LEVEL1);
  if (rows.empty()) {
    log_.write_log("No duplicate messages", LOG_LEVEL1);
    return choice_result::nothing_to_choose();
  }
  // Cleared before the prompt, so a cancel marks no copy for removal.
  for (auto& row : rows) row.message->selected = false;
  if (!choose(SELECT_KEEP, caption_for(SELECT_KEEP), rows)) return choice_result::cancelled();
  int kept = 0;
  int removed = 0;
  for (auto& row : rows) {
    // The tick is inverted here: unticked rows become selected, and the selection is what the
    // removal acts on. Example: a group of three with one ticked gives kept 1 and removed 2, and
    // the result carries 2.
    row.message->selected = !row.ticked;
    if (row.ticked)
      ++kept;
    else
      ++removed;
  }
  log_.write_log(strf("%d messages selected to keep. %d messages will be removed", kept, removed), LOG_LEVEL1);
  return choice_result::chosen(removed);
}

}  // namespace quorvane
