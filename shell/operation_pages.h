#pragma once
// The window's page for each operation that has one, in the order of the
// page list: its texts, where it stands in the Operations menu, its help section
// and the names its widgets answer to. What the operation is called, whether
// it changes the store and what runs come from the operation table.

#include <span>

#include "mailbox/ops/operations.h"

namespace quorvane {

struct operation_page {
  operation_id id;
  const char* title_format;  // the page's heading, %1 the selected folder: "Compact %1"
  const char* info;          // what the operation is for, below the heading
  const char* action_text;   // its entry in the Operations menu, also the page's button: "&Compact folders"
  int menu_group;            // entries of one group stand together between separators
  const char* no_selection;  // logged when it is asked for with no folder selected
  const char* help_section;  // its anchor in the help page
  // The object names of the page's widgets.
  const char* action_name;  // "a_run_compact"
  const char* button_name;  // "sb_compact"
  const char* title_name;   // "label_compact"
  const char* info_name;    // "label_compact_info"
};

// In the order of the page list.
std::span<const operation_page> operation_pages();
// Null when the operation has no page.
const operation_page* page_of(operation_id id);

}  // namespace quorvane
