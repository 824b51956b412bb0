#include "shell/outcome.h"

#include "mailbox/io/file_system.h"
#include "mailbox/run/report.h"

namespace quorvane {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

std::string what_was_done(const run_outcome& o) {
  const int n = o.done;
  switch (o.kind) {
    case run_kind::cleanup_msf:
    case run_kind::cleanup_mozmsgs:
      return counted(n, "file", "files") + " deleted";
    case run_kind::undelete: {
      std::vector<std::string> names;
      for (const auto& m : o.made) names.push_back(file_name_part(m));
      return counted(n, "message", "messages") + " recovered" + (names.empty() ? "" : " into " + joined(names));
    }
    case run_kind::backup:
      return counted(n, "file", "files") + " backed up" + (o.made.empty() ? "" : " to " + joined(o.made));
    case run_kind::compact:
      return counted(n, "folder", "folders") + " compacted";
    case run_kind::remove_attachments:
      return counted(n, "attachment", "attachments") + " removed" +
             (o.saved_to.empty() ? "" : ", saved in " + o.saved_to);
    case run_kind::find_duplicates:
      // The copies are flagged, not gone: Thunderbird hides them, and the
      // space comes back when the folder is compacted.
      return counted(n, "duplicate message", "duplicate messages") + " marked deleted; compact to remove them";
  }
  return std::string();
}

std::string where_originals_are(const std::vector<std::string>& kept) {
  if (kept.empty()) return std::string();
  const std::string dir = directory_part(kept.front());
  bool one_dir = true;
  for (const auto& k : kept) one_dir = one_dir && directory_part(k) == dir;
  if (kept.size() == 1) return "original kept as " + kept.front();
  if (one_dir) return counted(static_cast<long long>(kept.size()), "original", "originals") + " kept in " + dir;
  return "originals kept as " + joined(kept);
}

}  // namespace

std::string counted(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 || n == -1 ? one : many);
}

std::string outcome_line(const run_outcome& o) {
  std::string line = o.title;
  const bool changed = o.done > 0 || !o.made.empty() || !o.kept.empty();
  if (!o.failure.empty())
    line += " stopped: " + o.failure;
  else if (o.cancelled)
    line += " cancelled";
  if (changed) {
    line += (o.failure.empty() && !o.cancelled ? ": " : "; ") + what_was_done(o);
    // A run that was stopped names what it had changed before: the count
    // alone does not say which folders no longer are as they were.
    if ((o.cancelled || !o.failure.empty()) && !o.changed.empty()) line += " (" + joined(o.changed) + ")";
  } else if (o.failure.empty() && !o.cancelled)
    line += ": nothing changed";
  else
    line += "; nothing changed";
  // Index clean-up rewrites a folder only to carry what its index alone held.
  if (o.kind == run_kind::cleanup_msf && !o.changed.empty())
    line += "; flags, tags and deletions carried from the index into " + joined(o.changed);
  if (o.errors > 0) {
    line += ", " + counted(o.errors, "error", "errors");
    if (!o.reason.empty()) line += " (" + o.reason + ")";
  }
  if (const std::string kept = where_originals_are(o.kept); !kept.empty()) line += "; " + kept;
  // One line, whatever a path holds.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return line;
}

}  // namespace quorvane
