#include "mailbox/ops/repair.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <string_view>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/mail_date.h"
#include "mailbox/ops/operation_frame.h"
#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/run/printable.h"

namespace quorvane {

namespace {

bool is_from_line(std::string_view line) { return line.size() >= 5 && std::memcmp(line.data(), "From ", 5) == 0; }

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string base_name(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names in the log come from the disk: data, which must not end the line.
std::string plain(const std::string& text) { return printable(text); }

// A Date header value as the time it names, or -1.
std::time_t mail_time(std::string_view date) {
  const double days = parse_mail_date(date);
  if (days <= 0) return -1;
  // parse_mail_date counts in local standard time from 30 December 1899:
  // as seconds since 1970 it reads as local time formatted in UTC.
  const auto local = static_cast<std::time_t>((days - 25569.0) * 86400.0 + 0.5);
  struct tm parts {};
  gmtime_r(&local, &parts);
  parts.tm_isdst = 0;
  return mktime(&parts);
}

// What stands before the first message the scan found (all of the file
// when it found none): whether an empty line ends it, and its Date header.
struct preamble {
  bool ended = false;
  std::time_t date = -1;
};

preamble read_preamble(file_system& fs, const std::string& path, line_no first_message) {
  preamble out;
  line_reader in(fs);
  if (!in.open(path)) throw io_error("Cannot read", path, errno);
  std::string_view line;
  for (line_no n = 1; n < first_message && in.next(line); ++n) {
    if (line.empty()) {
      out.ended = true;
      break;
    }
    constexpr std::string_view date_name = "date:";
    if (out.date < 0 && line.size() > date_name.size()) {
      std::string name(line.substr(0, date_name.size()));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == date_name) out.date = mail_time(line.substr(date_name.size()));
    }
  }
  in.close();
  return out;
}

struct leftover {
  std::string path;
  std::string folder_file;  // the folder file it belongs to; "" for every folder of its directory
};

// Thunderbird's leftovers in one directory: its "nstmp" files (which
// folder they were written for is not known) and the files of
// .compact-temp, each named after the folder it was compacting.
std::vector<leftover> thunderbird_leftovers(const check_result& found, const std::string& directory) {
  std::vector<leftover> out;
  for (const finding& f : found.findings) {
    if (f.kind != finding_kind::thunderbird_temp) continue;
    const std::string dir = directory_of(f.file);
    if (dir == directory) {
      out.push_back({f.file, ""});
    } else if (directory_of(dir) == directory && base_name(dir) == ".compact-temp") {
      // "<folder>.<what>": the folder is the name up to its last dot.
      const std::string name = base_name(f.file);
      const std::size_t dot = name.find_last_of('.');
      out.push_back({f.file, directory + "/" + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot))});
    }
  }
  return out;
}

class folder_repair {
 public:
  folder_repair(run_context& ctx, tmboxfolder& folder, const repair_plan& plan)
      : ctx_(ctx), plan_(plan), rw_(ctx, folder, "beforerepair") {}

  // True when the new file is in place.
  bool run() {
    const std::size_t originals = ctx_.rewritten_originals.size();
    if (!rw_.begin()) return false;
    rw_.guard([&] { copy(); });
    rw_.finish();
    return ctx_.rewritten_originals.size() > originals;
  }

 private:
  void copy() {
    need_from_ = plan_.add_from_line;
    std::set<line_no> special = plan_.nul_lines;
    if (plan_.add_from_line) special.insert(1);
    if (plan_.add_final_line_end && plan_.last_line > 0) {
      // The line before the last gives the line end the last one gets.
      if (plan_.last_line > 1) special.insert(plan_.last_line - 1);
      special.insert(plan_.last_line);
    }
    std::string_view line;
    for (const line_no n : special) {
      rw_.copy_through(n - 1);
      if (!ctx_.running() || rw_.next_line() != n || !rw_.read_line(line)) return;
      const bool last = plan_.add_final_line_end && n == plan_.last_line;
      if (plan_.nul_lines.count(n) != 0)
        write_without_nuls(line, last);
      else
        write_whole(line, last);
    }
    rw_.copy_through(std::numeric_limits<line_no>::max());
  }

  // The separator goes before the first line written, unless that line is one.
  void before_first(std::string_view start, std::string_view end) {
    if (!need_from_) return;
    need_from_ = false;
    if (is_from_line(start)) return;
    const bool own_end = rw_.out().line_ends() == line_end_mode::keep && !end.empty();
    for (const std::string& made : {plan_.from_line, std::string()}) {
      if (made.empty() && !plan_.empty_line_after_from) break;
      if (own_end)
        rw_.out().write_line(made, end);
      else
        rw_.out().write_line(made);
    }
  }

  void write_whole(std::string_view line, bool last) {
    before_first(line, rw_.line_cut() ? std::string_view("\r\n") : rw_.line_end());
    rw_.write_line(line);
    // In CR LF mode every line written gets its line end already.
    if (last && rw_.out().line_ends() == line_end_mode::keep) rw_.out().write_line("");
  }

  // The line without its NUL bytes; a line of nothing else goes whole,
  // line end included: it is what a crash left, not a line of a message.
  void write_without_nuls(std::string_view line, bool last) {
    std::string kept;
    kept.reserve(line.size());
    for (const char c : line)
      if (c != '\0') kept += c;
    if (!rw_.line_cut()) {
      if (kept.empty()) return;
      before_first(kept, rw_.line_end());
      if (last && rw_.out().line_ends() == line_end_mode::keep) {
        rw_.out().write_line(kept, "");
        rw_.out().write_line("");
      } else {
        rw_.out().write_line(kept, rw_.line_end());
      }
      return;
    }
    bool any = !kept.empty();
    if (any) {
      before_first(kept, "\r\n");
      rw_.out().write_lines(kept);
    }
    std::string_view piece;
    std::string part;
    while (rw_.next_piece(piece)) {
      part.clear();
      for (const char c : piece)
        if (c != '\0') part += c;
      if (part.empty()) continue;
      if (!any) before_first(part, "\r\n");
      any = true;
      rw_.out().write_lines(part);
    }
    if (!any) return;
    const std::string_view end = rw_.line_end();
    if (last || end.empty())
      rw_.out().write_line("");
    else
      rw_.out().write_line("", end);
  }

  run_context& ctx_;
  const repair_plan& plan_;
  folder_rewrite rw_;
  bool need_from_ = false;
};

void log_plan(run_context& ctx, const repair_plan& plan, bool dry_run) {
  const std::string name = "[" + plan.folder + "]";
  const char* verb = dry_run ? "Would remove" : "Removed";
  if (plan.nul_runs > 0)
    ctx.write_log(strf("%s %llu NUL bytes in %d runs from %s", verb, static_cast<unsigned long long>(plan.nul_bytes),
                       plan.nul_runs, name.c_str()),
                  LOG_LEVEL1);
  if (plan.add_from_line)
    ctx.write_log(strf("%s the missing first line \"%s\" to %s", dry_run ? "Would add" : "Added",
                       plan.from_line.c_str(), name.c_str()),
                  LOG_LEVEL1);
  if (plan.add_final_line_end)
    ctx.write_log(strf("%s a line end after the last line of %s", dry_run ? "Would add" : "Added", name.c_str()),
                  LOG_LEVEL1);
}

void log_left(run_context& ctx, const repair_plan& plan) {
  for (const finding& f : plan.left) {
    std::string where = f.line > 0 ? strf(", line %lld", static_cast<long long>(f.line)) : std::string();
    ctx.write_log(strf("Left as it is in [%s]%s: %s [%s]; what to do: %s", plan.folder.c_str(), where.c_str(),
                       plain(f.text).c_str(), finding_kind_id(f.kind), plain(f.action).c_str()),
                  LOG_LEVEL1);
  }
}

// Removes or reports Thunderbird's leftovers in the directories of the
// folders walked. `complete` holds the folder files known complete.
void handle_leftovers(run_context& ctx, const std::vector<tmboxfolder*>& folders, const std::set<std::string>& complete,
                      bool dry_run) {
  std::set<std::string> directories;
  std::map<std::string, std::vector<std::string>> files_in;  // directory -> its folder files
  for (tmboxfolder* f : folders) {
    if (f->parent == nullptr) {
      directories.insert(f->filename);
      continue;
    }
    directories.insert(directory_of(f->filename));
    files_in[directory_of(f->filename)].push_back(f->filename);
  }
  for (const std::string& dir : directories) {
    check_result found;
    check_leftovers(ctx.fs, dir, "", check_options(), found);
    // An index without its folder file may be a folder whose file an
    // interrupted compaction already deleted: its messages may be only in
    // the temporary file then.
    bool orphan_index = false;
    for (const finding& f : found.findings)
      if (f.kind == finding_kind::orphan_msf) orphan_index = true;
    bool all_complete = !orphan_index;
    for (const std::string& file : files_in[dir])
      if (complete.count(file) == 0) all_complete = false;
    std::set<std::string> emptied;
    for (const leftover& l : thunderbird_leftovers(found, dir)) {
      const bool ok = l.folder_file.empty() ? all_complete : complete.count(l.folder_file) != 0;
      const std::string name = plain(l.path);
      if (!ok) {
        ctx.write_log(
            strf("Left Thunderbird's temporary file %s: the folder file beside it is not known complete", name.c_str()),
            LOG_LEVEL1);
        continue;
      }
      if (dry_run) {
        ctx.write_log(strf("Would remove Thunderbird's temporary file %s", name.c_str()), LOG_LEVEL1);
        continue;
      }
      if (!ctx.fs.remove_file(l.path)) {
        ctx.write_log(describe_error(l.path, errno), LOG_LEVEL1);
        ctx.write_log(strf("Cannot delete %s", name.c_str()), LOG_LEVEL1);
        ++ctx.error_count;
        continue;
      }
      ctx.write_log(strf("Removed Thunderbird's temporary file %s", name.c_str()), LOG_LEVEL1);
      if (!l.folder_file.empty()) emptied.insert(directory_of(l.path));
    }
    for (const std::string& temp : emptied) {
      std::vector<dir_entry> inside;
      if (ctx.fs.list_dir(temp, inside) && inside.empty()) ctx.fs.remove_dir(temp);
    }
  }
}

}  // namespace

bool repair_plan::complete_after() const {
  for (const finding& f : left)
    if (f.severity == finding_severity::error) return false;
  return true;
}

std::string thunderbird_from_line(std::time_t t) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  struct tm parts {};
  localtime_r(&t, &parts);
  // English names whatever the locale, the day of the month in two digits.
  return strf("From - %s %s %02d %02d:%02d:%02d %d", days[parts.tm_wday % 7], months[parts.tm_mon % 12], parts.tm_mday,
              parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_year + 1900);
}

repair_plan plan_repair(run_context& ctx, tmboxfolder& folder) {
  repair_plan plan;
  plan.folder = folder_label(folder);
  plan.file = folder.filename;
  check_options options;
  // Every NUL run must be known by its line, not only the first hundred.
  options.max_per_kind = std::numeric_limits<std::size_t>::max();
  check_result found;
  check_folder_file(ctx.fs, folder.filename, plan.folder, options, found, [&ctx] {
    ctx.log.pump();
    return ctx.running();
  });
  for (const finding& f : found.findings) {
    switch (f.kind) {
      case finding_kind::nul_run:
        plan.nul_lines.insert(f.line);
        plan.nul_bytes += f.length;
        ++plan.nul_runs;
        break;
      case finding_kind::first_line_not_from:
        plan.add_from_line = true;
        break;
      case finding_kind::no_final_line_end:
        plan.add_final_line_end = true;
        plan.last_line = f.line;
        break;
      default:
        if (f.severity != finding_severity::note) plan.left.push_back(f);
        break;
    }
  }
  if (plan.add_from_line) {
    const line_no first = folder.messages.empty() ? std::numeric_limits<line_no>::max() : folder.messages[0]->startline;
    const preamble before = read_preamble(ctx.fs, folder.filename, first);
    plan.empty_line_after_from = !before.ended && !folder.messages.empty();
    // The date of the first message: the one the new line starts, else the
    // first the scan found, else the file's time.
    std::time_t when = before.date;
    if (when < 0 && !folder.messages.empty()) when = mail_time(folder.messages[0]->date);
    if (when < 0) {
      file_info info;
      when = ctx.fs.stat(folder.filename, info) ? static_cast<std::time_t>(info.mtime_ns / 1000000000) : ctx.now();
    }
    plan.from_line = thunderbird_from_line(when);
  }
  return plan;
}

void repair_folders(run_context& ctx, tmboxfolder& folder, bool recursive, bool dry_run) {
  std::map<const tmboxfolder*, repair_plan> plans;
  std::set<std::string> complete;
  const std::vector<tmboxfolder*> folders = folder_and_below(folder, recursive);

  // Plans a folder's repair; a folder that cannot be read is an error and
  // is left.
  const auto plan_for = [&](tmboxfolder& f) -> repair_plan* {
    if (f.parent == nullptr || !f.exists) return nullptr;
    try {
      return &(plans[&f] = plan_repair(ctx, f));
    } catch (const io_error& e) {
      ctx.write_log(e.what(), LOG_LEVEL1);
      ++ctx.error_count;
      plans.erase(&f);
      return nullptr;
    }
  };

  if (dry_run) {
    ctx.error_count = 0;
    for (tmboxfolder* f : folders) {
      if (!ctx.running()) return;
      const repair_plan* plan = plan_for(*f);
      if (plan == nullptr) continue;
      if (plan->rewrite())
        log_plan(ctx, *plan, true);
      else
        ctx.write_log(strf("Folder [%s] needs no repair", plan->folder.c_str()), LOG_LEVEL1);
      log_left(ctx, *plan);
      if (plan->complete_after()) complete.insert(f->filename);
    }
    if (ctx.running()) handle_leftovers(ctx, folders, complete, true);
    return;
  }

  operation_frame op;
  op.start_line = [&](int) { return strf("Repairing [%s]...", folder.name.c_str()); };
  // The plan decides whether the folder is rewritten, and so whether what
  // only its index holds must be carried into the file first.
  op.rewrites = [&](const tmboxfolder& f) {
    const repair_plan* plan = plan_for(const_cast<tmboxfolder&>(f));
    return plan != nullptr && plan->rewrite();
  };
  op.each_folder = [&](tmboxfolder& f) {
    const auto known = plans.find(&f);
    if (known == plans.end()) return;
    ctx.write_log(strf("Repairing [%s]", f.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);
    // Carrying the index's state may have rewritten the file: its lines
    // are planned afresh.
    repair_plan* plan = &known->second;
    if (plan->rewrite()) plan = plan_for(f);
    if (plan == nullptr) return;
    log_left(ctx, *plan);
    if (!plan->rewrite()) {
      ctx.write_log(strf("Folder [%s] needs no repair", plan->folder.c_str()), LOG_LEVEL1);
      if (plan->complete_after()) complete.insert(f.filename);
      return;
    }
    folder_repair work(ctx, f, *plan);
    if (!work.run()) return;
    ++ctx.done_count;
    log_plan(ctx, *plan, false);
    if (plan->complete_after()) complete.insert(f.filename);
  };
  op.nothing_done = "Nothing repaired";
  op.done_line = [](int done) { return "Repaired " + std::to_string(done) + " folders"; };
  op.extra_summary = [&] {
    // Only after a whole run: a folder not reached is not known complete.
    if (ctx.cancelled()) return;
    handle_leftovers(ctx, folders, complete, false);
  };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
