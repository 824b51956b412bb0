#include "mailbox/ops/repair.h"

#include <algorithm>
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
// when it found none), less the empty and blank lines and the byte-order
// mark that go: whether an empty line ends its text, and its Date header.
struct preamble {
  bool ended = false;
  std::time_t date = -1;
};

bool blank_text(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\0'; });
}

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

preamble read_preamble(file_system& fs, const std::string& path, line_no first_message) {
  preamble out;
  line_reader in(fs);
  if (!in.open(path)) throw io_error("Cannot read", path, errno);
  std::string_view line;
  bool text = false;
  for (line_no n = 1; n < first_message && in.next(line); ++n) {
    if (n == 1 && line.substr(0, byte_order_mark.size()) == byte_order_mark) line.remove_prefix(byte_order_mark.size());
    if (!text && blank_text(line)) continue;
    text = true;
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

// The repair's way through a folder file, line by line where it changes
// something and in runs of lines elsewhere. `io` reads the lines and takes
// what is written: the rewrite, or (for a dry run) a reader that writes
// nothing. Both go the same way, so a dry run says what the run does.
template <class io>
class repair_copy {
 public:
  repair_copy(run_context& ctx, const repair_plan& plan, io& src, repair_done& done)
      : ctx_(ctx), plan_(plan), src_(src), done_(done) {}

  void run() {
    std::set<line_no> special = plan_.nul_lines;
    for (const auto& g : plan_.glued) special.insert(g.first);
    if (plan_.add_final_line_end && plan_.last_line > 0) special.insert(plan_.last_line);
    // Until the first line that stays, every line is looked at.
    leading_ = plan_.first_line;
    while (leading_) {
      if (!ctx_.running() || !line(src_.next_line())) return;
    }
    for (const line_no n : special) {
      if (n < src_.next_line()) continue;
      src_.pass_through(n - 1);
      if (!ctx_.running() || src_.next_line() != n || !line(n)) return;
    }
    src_.pass_through(std::numeric_limits<line_no>::max());
  }

 private:
  bool line(line_no n) {
    std::string_view text;
    if (!src_.read_line(text)) return false;
    number_ = n;
    const bool cut = src_.line_cut();
    const auto glued = plan_.glued.find(n);
    split_ = glued != plan_.glued.end();
    if (split_) {
      split_column_ = glued->second.column;
      end_header_ = glued->second.end_header;
    }
    // A line made before this one ends like it; the end of a line too
    // long to hold is known only once it is read.
    own_end_ = cut ? std::string_view() : src_.line_end();
    position_ = 0;
    chunk(text);
    if (cut) {
      std::string_view piece;
      while (src_.next_piece(piece)) chunk(piece);
    }
    end_line(src_.line_end(), true);
    return true;
  }

  void chunk(std::string_view s) {
    if (split_ && position_ <= split_column_ && split_column_ < position_ + s.size()) {
      const auto before = static_cast<std::size_t>(split_column_ - position_);
      bytes(s.substr(0, before));
      position_ += before;
      s.remove_prefix(before);
      split_ = false;
      // The text before the separator ends here (NUL bytes alone, or
      // blanks before the first message, go), and the separator starts a
      // line of its own, after a header block is ended.
      const bool ended = end_line({}, false);
      if (end_header_) {
        src_.made("");
        ++done_.headers_ended;
      }
      if ((ended || end_header_) && done_.glued++ == 0) done_.first_glued = number_;
    }
    bytes(s);
    position_ += s.size();
  }

  // The bytes without their NULs.
  void bytes(std::string_view s) {
    while (!s.empty()) {
      const void* nul = std::memchr(s.data(), '\0', s.size());
      const std::size_t text =
          nul == nullptr ? s.size() : static_cast<std::size_t>(static_cast<const char*>(nul) - s.data());
      if (text > 0) content(s.substr(0, text));
      s.remove_prefix(text);
      std::size_t nuls = 0;
      while (nuls < s.size() && s[nuls] == '\0') ++nuls;
      if (nuls > 0) {
        had_nul_ = true;
        done_.nul_bytes += nuls;
        s.remove_prefix(nuls);
      }
    }
  }

  void content(std::string_view s) {
    if (!leading_) {
      src_.raw(s);
      has_content_ = true;
      return;
    }
    held_.append(s);
    settle(false);
  }

  // Before the first line that stays: a byte-order mark at the start of
  // the file goes; a line of blanks goes; the first other line is the
  // first line, with a separator before it unless it is one.
  void settle(bool line_done) {
    if (!mark_checked_) {
      if (held_.size() < byte_order_mark.size() && !line_done && byte_order_mark.substr(0, held_.size()) == held_)
        return;
      mark_checked_ = true;
      if (held_.compare(0, byte_order_mark.size(), byte_order_mark) == 0) {
        held_.erase(0, byte_order_mark.size());
        done_.byte_order_mark = true;
      }
    }
    if (blank_text(held_)) return;
    constexpr std::string_view from = "From ";
    if (held_.size() < from.size() && !line_done && from.substr(0, held_.size()) == held_) return;
    leading_ = false;
    if (held_.compare(0, from.size(), from) != 0) {
      const bool own = src_.keeps_line_ends() && !own_end_.empty();
      for (const std::string& made : {plan_.from_line, std::string()}) {
        if (made.empty() && !plan_.empty_line_after_from) break;
        if (own)
          src_.line(made, own_end_);
        else
          src_.made(made);
      }
      done_.from_line = true;
    }
    src_.raw(held_);
    has_content_ = true;
    held_.clear();
  }

  // Ends a line of the output: with the line end it had (`physical`) or
  // one made here, before a separator that was glued onto it.
  // Whether a line end was written.
  bool end_line(std::string_view end, bool physical) {
    if (leading_) {
      settle(true);
      mark_checked_ = true;
      if (leading_) {
        // Nothing but blanks: the line goes (one of nothing but NULs is
        // counted with the NULs).
        if (!held_.empty() || !had_nul_) ++done_.blank_lines;
        held_.clear();
        had_nul_ = has_content_ = false;
        return false;
      }
    }
    const bool had_nul = had_nul_;
    const bool has_content = has_content_;
    had_nul_ = has_content_ = false;
    if (!has_content && had_nul) return false;  // a line of nothing but NULs goes whole, line end included
    if (!physical) {
      src_.made("");
    } else if (!end.empty()) {
      src_.line("", end);
    } else if (has_content) {
      // The file's last line, which had no line end.
      src_.made("");
      done_.final_line_end = true;
    } else {
      return false;
    }
    return true;
  }

  run_context& ctx_;
  const repair_plan& plan_;
  io& src_;
  repair_done& done_;
  line_no number_ = 0;
  bool leading_ = false;
  bool mark_checked_ = false;
  std::string held_;  // while leading: the line so far, until it is known to stay
  bool split_ = false;
  std::uint64_t split_column_ = 0;
  bool end_header_ = false;
  std::uint64_t position_ = 0;
  std::string_view own_end_;
  bool had_nul_ = false;
  bool has_content_ = false;
};

// The rewrite as repair_copy sees it.
class rewrite_io {
 public:
  explicit rewrite_io(folder_rewrite& rw) : rw_(rw) {}
  line_no next_line() const { return rw_.next_line(); }
  void pass_through(line_no last) { rw_.copy_through(last); }
  bool read_line(std::string_view& line) { return rw_.read_line(line); }
  bool line_cut() const { return rw_.line_cut(); }
  bool next_piece(std::string_view& piece) { return rw_.next_piece(piece); }
  std::string_view line_end() { return rw_.line_end(); }
  bool keeps_line_ends() { return rw_.out().line_ends() == line_end_mode::keep; }
  // Bytes of a line, without its line end.
  void raw(std::string_view bytes) { rw_.out().write_lines(bytes); }
  // A line with the line end given (the run's in CR LF mode).
  void line(std::string_view text, std::string_view end) { rw_.out().write_line(text, end); }
  // A line with a line end made here.
  void made(std::string_view text) { rw_.out().write_line(text); }

 private:
  folder_rewrite& rw_;
};

// A dry run: the file read as the rewrite reads it, nothing written.
class dry_io {
 public:
  dry_io(run_context& ctx, const std::string& path) : ctx_(ctx), in_(ctx.fs) {
    if (!in_.open(path)) throw io_error("Cannot read", path, errno);
  }
  line_no next_line() const { return next_; }
  void pass_through(line_no last) {
    std::string_view text;
    while (next_ <= last && ctx_.running() && read_line(text)) {
    }
  }
  bool read_line(std::string_view& line) {
    if (!in_.next(line)) return false;
    if (++next_ % 256 == 0) ctx_.log.pump();
    return true;
  }
  bool line_cut() const { return in_.cut(); }
  bool next_piece(std::string_view& piece) { return in_.next_piece(piece); }
  std::string_view line_end() {
    if (in_.cut()) in_.skip_rest();
    return in_.line_end();
  }
  bool keeps_line_ends() const { return ctx_.line_ends == line_end_mode::keep; }
  void raw(std::string_view) {}
  void line(std::string_view, std::string_view) {}
  void made(std::string_view) {}

 private:
  run_context& ctx_;
  line_reader in_;
  line_no next_ = 1;
};

class folder_repair {
 public:
  folder_repair(run_context& ctx, mbox_folder& folder, const repair_plan& plan)
      : ctx_(ctx), plan_(plan), rw_(ctx, folder, "beforerepair") {}

  // True when the new file is in place; `done` says what changed.
  bool run(repair_done& done) {
    const std::size_t originals = ctx_.rewritten_originals.size();
    if (!rw_.begin()) return false;
    rw_.guard([&] {
      rewrite_io out(rw_);
      repair_copy<rewrite_io>(ctx_, plan_, out, done).run();
    });
    rw_.finish();
    return ctx_.rewritten_originals.size() > originals;
  }

 private:
  run_context& ctx_;
  const repair_plan& plan_;
  folder_rewrite rw_;
};

void log_plan(run_context& ctx, const repair_plan& plan, const repair_done& done, bool dry_run) {
  const std::string name = "[" + plan.folder + "]";
  const char* remove = dry_run ? "Would remove" : "Removed";
  const char* add = dry_run ? "Would add" : "Added";
  if (done.nul_bytes > 0)
    ctx.write_log(strf("%s %llu NUL bytes in %d runs from %s", remove, static_cast<unsigned long long>(done.nul_bytes),
                       plan.nul_runs, name.c_str()),
                  LOG_LEVEL1);
  if (done.byte_order_mark)
    ctx.write_log(strf("%s the byte-order mark before the first line of %s", remove, name.c_str()), LOG_LEVEL1);
  if (done.blank_lines > 0)
    ctx.write_log(strf("%s %llu empty lines before the first message of %s", remove,
                       static_cast<unsigned long long>(done.blank_lines), name.c_str()),
                  LOG_LEVEL1);
  if (done.from_line)
    ctx.write_log(strf("%s the missing first line \"%s\" to %s", add, plan.from_line.c_str(), name.c_str()),
                  LOG_LEVEL1);
  if (done.glued > 0) {
    std::string ended;
    if (done.headers_ended > 0)
      ended = strf(", and an empty line that ends the header block before %llu of them",
                   static_cast<unsigned long long>(done.headers_ended));
    ctx.write_log(strf("%s a line end before %llu \"From \" lines glued onto the text before them (the first in "
                       "line %lld)%s, so that their messages are separate again in %s",
                       dry_run ? "Would put" : "Put", static_cast<unsigned long long>(done.glued),
                       static_cast<long long>(done.first_glued), ended.c_str(), name.c_str()),
                  LOG_LEVEL1);
  }
  if (done.final_line_end)
    ctx.write_log(strf("%s a line end after the last line of %s", add, name.c_str()), LOG_LEVEL1);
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
void handle_leftovers(run_context& ctx, const std::vector<mbox_folder*>& folders, const std::set<std::string>& complete,
                      bool dry_run) {
  std::set<std::string> directories;
  std::map<std::string, std::vector<std::string>> files_in;  // directory -> its folder files
  for (mbox_folder* f : folders) {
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

repair_plan plan_repair(run_context& ctx, mbox_folder& folder) {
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
        plan.first_line = true;
        break;
      case finding_kind::glued_separator:
        plan.glued[f.line] = {f.column, f.in_header_block};
        break;
      case finding_kind::not_mail:
        // Nothing in it is a message: not a byte of it is changed.
        plan.not_mail = true;
        plan.left.push_back(f);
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
  if (plan.first_line) {
    const line_no first = folder.messages.empty() ? std::numeric_limits<line_no>::max() : folder.messages[0]->start_line;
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

repair_done simulate_repair(run_context& ctx, const repair_plan& plan) {
  repair_done done;
  dry_io in(ctx, plan.file);
  repair_copy<dry_io>(ctx, plan, in, done).run();
  return done;
}

void repair_folders(run_context& ctx, mbox_folder& folder, bool recursive, bool dry_run) {
  std::map<const mbox_folder*, repair_plan> plans;
  std::set<std::string> complete;
  const std::vector<mbox_folder*> folders = folder_and_below(folder, recursive);

  // Plans a folder's repair; a folder that cannot be read is an error and
  // is left.
  const auto plan_for = [&](mbox_folder& f) -> repair_plan* {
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
    for (mbox_folder* f : folders) {
      if (!ctx.running()) return;
      const repair_plan* plan = plan_for(*f);
      if (plan == nullptr) continue;
      repair_done done;
      if (plan->rewrite()) {
        try {
          done = simulate_repair(ctx, *plan);
        } catch (const io_error& e) {
          ctx.write_log(e.what(), LOG_LEVEL1);
          ++ctx.error_count;
          continue;
        }
      }
      if (!ctx.running()) return;
      if (done.any())
        log_plan(ctx, *plan, done, true);
      else if (!plan->not_mail)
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
  op.rewrites = [&](const mbox_folder& f) {
    const repair_plan* plan = plan_for(const_cast<mbox_folder&>(f));
    return plan != nullptr && plan->rewrite();
  };
  op.each_folder = [&](mbox_folder& f) {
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
      if (!plan->not_mail) ctx.write_log(strf("Folder [%s] needs no repair", plan->folder.c_str()), LOG_LEVEL1);
      if (plan->complete_after()) complete.insert(f.filename);
      return;
    }
    folder_repair work(ctx, f, *plan);
    repair_done done;
    if (!work.run(done)) return;
    ++ctx.done_count;
    log_plan(ctx, *plan, done, false);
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
