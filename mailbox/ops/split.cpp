#include "mailbox/ops/split.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>

#include "mailbox/io/line_writer.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/operation_frame.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/rewrite/made_folders.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

constexpr line_no to_the_end = std::numeric_limits<line_no>::max();

std::string size_text(std::uint64_t bytes) { return format_size(static_cast<std::int64_t>(bytes)); }

// A name is free when nothing Thunderbird would take for that folder is
// there: its file, its index, its subfolders.
bool name_taken(file_system& fs, const std::string& dir, const std::string& name) {
  const std::string path = dir + name;
  return fs.exists(path) || fs.exists(path + ".msf") || fs.exists(path + ".sbd");
}

// Writes the new folders from the read the rewrite of the folder makes,
// once the folder's own messages have gone to its new file: each under its
// hidden name, forced to disk, renamed in where no file may stand, its
// directory forced and its identity recorded. False when cancelled (the
// file being written goes; those in place stay for the caller to remove).
bool write_new_folders(run_context& ctx, const split_plan& plan, folder_rewrite& rw, std::uint32_t mode) {
  kept_original& rec = rw.recorded();
  for (std::size_t k = 1; k < plan.pieces.size(); ++k) {
    const split_piece& piece = plan.pieces[k];
    rw.skip_to(piece.first_line);
    if (!ctx.running()) return false;
    ctx.write_log(strf("Writing [%s]: %zu messages, at most %s", piece.name.c_str(), piece.messages,
                       size_text(piece.bytes).c_str()),
                  LOG_LEVEL2);
    const std::string partial = partial_file_of(piece.path);
    if (ctx.fs.exists(partial)) ctx.fs.remove_file(partial);
    line_writer out(ctx.fs);
    out.set_line_ends(ctx.line_ends);
    if (!out.create(partial, static_cast<int>(mode))) throw io_error("cannot create file", partial, errno);
    ctx.fs.set_mode(partial, static_cast<int>(mode));
    try {
      rw.copy_through(piece.last_line, out);
      if (!ctx.running()) {
        out.abandon();
        ctx.fs.remove_file(partial);
        return false;
      }
      // On disk before it takes its name: once the folder's own file is
      // cut, this is the only place its messages are.
      out.sync();
      out.close();
    } catch (...) {
      out.abandon();
      ctx.fs.remove_file(partial);
      throw;
    }
    if (!ctx.fs.rename_noreplace(partial, piece.path)) {
      const int err = errno;
      ctx.fs.remove_file(partial);
      throw io_error("cannot rename " + partial + " to", piece.path, err);
    }
    ctx.fs.sync_dir(directory_part(piece.path));
    file_info made;
    if (ctx.fs.stat(piece.path, made, false)) {
      made_file& m = rec.made[k - 1];
      m.size = made.size;
      m.mtime_ns = made.mtime_ns;
      m.device = made.device;
      m.inode = made.inode;
      kept_originals journal(ctx.fs, ctx.journal_directory);
      // Unrecorded, a restore leaves the folder as one changed since.
      if (!journal.update(rec))
        ctx.fail_uncounted("Cannot record the kept original in " + describe_error(journal.journal_path(), errno));
    }
  }
  return true;
}

void log_oversized(run_context& ctx, const mbox_folder& folder, const split_plan& plan, std::uint64_t limit) {
  for (const split_piece& piece : plan.pieces) {
    if (!piece.oversized) continue;
    const mbox_message& m = *folder.messages[piece.first_message];
    ctx.write_log(strf("Message %zu of [%s] (%s) is larger than %s: it is in [%s] on its own", piece.first_message + 1,
                       folder.name.c_str(), size_text(static_cast<std::uint64_t>(m.size)).c_str(),
                       size_text(limit).c_str(), piece.name.c_str()),
                  LOG_LEVEL1);
  }
}

}  // namespace

split_plan plan_split(file_system& fs, const mbox_folder& folder, std::uint64_t max_size) {
  split_plan plan;
  if (!folder.exists || !folder.scanned || folder.messages.empty()) return plan;
  plan.over_limit = folder.scanned_size > max_size;
  if (!plan.over_limit) return plan;
  const std::string dir = directory_part(folder.filename);
  std::set<std::string> given;
  int number = 2;
  const auto next_name = [&] {
    for (;; ++number) {
      std::string name = folder.name + " " + std::to_string(number);
      if (given.count(name) == 0 && !name_taken(fs, dir, name)) {
        given.insert(name);
        return name;
      }
    }
  };
  split_piece current;
  current.name = folder.name;
  current.path = folder.filename;
  current.first_line = 1;
  // Ends the piece before message `i`, which starts the next one.
  const auto cut_before = [&](std::size_t i) {
    const line_no start = folder.messages[i]->start_line;
    current.last_line = start - 1;
    plan.pieces.push_back(std::move(current));
    current = split_piece{};
    current.name = next_name();
    current.path = dir + current.name;
    current.first_line = start;
    current.first_message = i;
  };
  const std::size_t n = folder.messages.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto bytes = static_cast<std::uint64_t>(folder.messages[i]->size);
    const bool alone = bytes > max_size;
    if (current.messages > 0 && (alone || current.bytes + bytes > max_size)) cut_before(i);
    current.messages += 1;
    current.bytes += bytes;
    current.oversized = alone;
    // Nothing joins a message larger than the limit.
    if (alone && i + 1 < n) cut_before(i + 1);
  }
  current.last_line = to_the_end;
  plan.pieces.push_back(std::move(current));
  return plan;
}

void split_folder(run_context& ctx, mbox_folder& folder) {
  if (!folder.exists) return;
  const std::uint64_t limit = ctx.split_max_size;
  const split_plan plan = plan_split(ctx.fs, folder, limit);
  if (!plan.over_limit) {
    ctx.write_log(
        strf("Folder [%s] is not over %s; it is left as it is", folder.name.c_str(), size_text(limit).c_str()),
        LOG_LEVEL1);
    return;
  }
  log_oversized(ctx, folder, plan, limit);
  if (plan.pieces.size() < 2) {
    ctx.write_log(strf("Folder [%s] has no place between messages to cut; it is left as it is", folder.name.c_str()),
                  LOG_LEVEL1);
    return;
  }
  std::string into;
  for (const split_piece& piece : plan.pieces)
    into += strf("%s[%s] (%zu)", into.empty() ? "" : ", ", piece.name.c_str(), piece.messages);
  ctx.write_log(strf("Splitting [%s] into %s", folder.name.c_str(), into.c_str()), LOG_LABEL2 | LOG_LEVEL1);

  folder_rewrite rw(ctx, folder, "beforesplit");
  if (!rw.begin()) return;
  kept_original& rec = rw.recorded();
  kept_originals journal(ctx.fs, ctx.journal_directory);
  // The new folders are named in the journal before the first of them is
  // written: a run killed after that is finished or taken back by the next.
  rec.source_device = rw.original().device;
  rec.source_inode = rw.original().inode;
  for (std::size_t k = 1; k < plan.pieces.size(); ++k)
    rec.made.push_back(made_file{platform::absolute_path(plan.pieces[k].path)});
  if (rec.id == 0 || !journal.update(rec)) {
    const int err = rec.id == 0 ? ENOENT : errno;
    rec.made.clear();
    // The rewrite is given up as the folder_rewrite goes.
    ctx.fail(strf("ERROR: the split of [%s] cannot be recorded; it is left as it is", folder.name.c_str()),
             describe_error(journal.journal_path(), err));
    return;
  }

  const std::size_t originals = ctx.rewritten_originals.size();
  try {
    // One read of the original: the folder's own messages into its new
    // file, then each new folder; the folder's name changes last.
    rw.copy_through(plan.pieces[1].first_line - 1);
    rw.guard([&] { write_new_folders(ctx, plan, rw, rw.original().mode & 07777); });
    rw.finish();
  } catch (const operation_aborted&) {
    remove_made_folders(ctx, rec, false);
    throw;
  }
  if (ctx.rewritten_originals.size() == originals) {
    // Cancelled, or the folder changed meanwhile: it is as it was, and what
    // was made of it goes.
    remove_made_folders(ctx, rec, false);
    return;
  }
  ++ctx.done_count;
  for (std::size_t k = 1; k < plan.pieces.size(); ++k) ctx.made.push_back(plan.pieces[k].name);
  ctx.write_log(strf("Split [%s] into %zu folders", folder.name.c_str(), plan.pieces.size()), LOG_LABEL2);
}

void split_folders(run_context& ctx, mbox_folder& folder, bool recursive) {
  operation_frame op;
  op.start_line = [&](int) {
    return strf("Splitting [%s] into folders of at most %s...", folder.name.c_str(),
                size_text(ctx.split_max_size).c_str());
  };
  op.each_folder = [&ctx](mbox_folder& f) { split_folder(ctx, f); };
  op.rewrites = [&ctx](const mbox_folder& f) { return f.exists && f.scanned && f.scanned_size > ctx.split_max_size; };
  op.nothing_done = "Nothing split";
  op.done_line = [](int done) { return "Split " + std::to_string(done) + " folders"; };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
