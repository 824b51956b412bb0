/*
 * Reads mail.db_timestamp_leeway from the profile's prefs.js, else default_index_leeway.
 */
#include "discovery/index_leeway.h"

#include "discovery/prefs_file.h"
#include "mailbox/model/msf_index.h"

namespace quorvane {

std::int32_t index_leeway_of(const std::string& profile_dir, file_system& fs) {
  // Without this, the path would become a relative "prefs.js".
  if (profile_dir.empty()) return default_index_leeway;
  const tjsfile prefs(profile_dir + "prefs.js", fs);
  std::int32_t value = 0;
  if (prefs.loaded() && prefs.get_number("mail.db_timestamp_leeway", value)) return value;
  return default_index_leeway;
}

}  // namespace quorvane
