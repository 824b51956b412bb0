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
  const outcome_phrase& phrase = operation(o.kind).outcome;
  std::string line = counted(o.done, phrase.one, phrase.many) + " " + phrase.done;
  if (phrase.made_joiner != nullptr && !o.made.empty()) {
    std::vector<std::string> made = o.made;
    if (phrase.made_by_name)
      for (auto& m : made) m = file_name_part(m);
    line += phrase.made_joiner + joined(made);
  }
  if (!o.saved_to.empty()) line += ", saved in " + o.saved_to;
  return line;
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
  if (const char* note = operation(o.kind).outcome.changed_note; note != nullptr && !o.changed.empty())
    line += note + joined(o.changed);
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
