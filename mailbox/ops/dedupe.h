#pragma once
// Duplicate removal: copies of one message are grouped, one copy of each
// group is kept by the user's keep rules, the others are marked deleted.
// Copies are found by equal Message-ID (the default), by equal content (see
// content_digest.h) or by either. Under equal Message-ID alone, a copy whose
// content differs from the kept one is listed but not proposed: an equal id
// is not enough to throw a message away.

#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/model/content_digest.h"
#include "mailbox/model/records.h"
#include "mailbox/ops/selection.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

enum class duplicate_key { id, content, both };

struct keep_rule {
  enum class kind { first, last, oldest, newest, largest, read, in_folder, account };
  kind what = kind::largest;
  std::string name;  // in_folder: the folder path; account: the account's name

  // "first", ..., "in:FOLDER", "account:NAME"; false when the text is none.
  static bool parse(const std::string& text, keep_rule& out);
  std::string text() const;
};

struct dedupe_options {
  duplicate_key by = duplicate_key::id;
  // Copies with an equal Message-ID but other content are proposed too.
  bool include_different = false;
  // Tried in order; where all tie, the copy with the most lines, then the
  // first in walk order, is kept (the rule of old).
  std::vector<keep_rule> keep;
  // Stores read for copies that may be the kept one, never changed (IMAP
  // caches, the profile's other accounts), each with the names account:
  // rules know it by.
  struct reference_store {
    mbox_folder* root = nullptr;
    std::vector<std::string> names;
  };
  std::vector<reference_store> references;
  // The names account: rules know the worked-on store by.
  std::vector<std::string> own_names;
};

enum class copy_role { kept, same_content, different_content, read_only };

struct duplicate_copy {
  mbox_message* message = nullptr;
  copy_role role = copy_role::same_content;
  std::uint64_t bytes = 0;  // of the copy in its file
};

struct duplicate_group {
  std::vector<duplicate_copy> copies;      // the kept copy first
  bool same_id = false;                    // every copy has the kept copy's (non-empty) Message-ID
  bool same_content = false;               // every copy has the kept copy's content
  std::vector<left_out_header> differing;  // left-out headers in which some copy differs from the kept one
  std::string kept_by;                     // the rule that chose the kept copy
  std::uint64_t frees = 0;                 // bytes of the copies proposed for removal
};

// The groups of the folder (and, when recursive, the folders below it),
// with the reference stores' copies added; groups in the order of their
// kept copies' ids (greatest first, as of old), then in walk order. Needs
// scanned folders; reads the folder files for the content digests and logs
// a folder it cannot read as an error.
std::vector<duplicate_group> find_duplicate_groups(run_context& ctx, mbox_folder& folder, bool recursive,
                                                   const dedupe_options& options);

// "same Message-ID, same content; headers differed: Received" and the like.
std::string group_reason(const duplicate_group& group);
// "kept: newest", "same content", "same Message-ID, different content", ...
std::string copy_note(const duplicate_group& group, const duplicate_copy& copy);

// The rows the selection shows for the groups: the kept copy and the
// proposed copies ticked as they are proposed, copies with other content
// ticked (kept) unless options.include_different; read-only copies only
// when kept.
std::vector<selection_row> duplicate_rows(const std::vector<duplicate_group>& groups, const dedupe_options& options);

void remove_duplicates(run_context& ctx, mbox_folder& folder, bool recursive);
void remove_duplicates(run_context& ctx, mbox_folder& folder, bool recursive, const dedupe_options& options);
// Negative when a comes first: greater id first, then more lines first.
int compare_duplicates(const mbox_message& a, const mbox_message& b);
void delete_selected_messages(run_context& ctx, mbox_folder& folder);

// The messages of the folder (and, when recursive, of every folder below
// it) that have at least one copy, sorted with compare_duplicates so that
// equal ids are adjacent, the largest copy first. Only messages whose status
// line can take the deleted flag take part: no empty id, no empty status,
// none already deleted.
std::vector<mbox_message*> duplicate_candidates(mbox_folder& folder, bool recursive);

}  // namespace quorvane
