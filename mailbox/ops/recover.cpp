#include "mailbox/ops/recover.h"

#include <cerrno>

#include "mailbox/io/line_reader.h"
#include "mailbox/io/line_writer.h"
#include "mailbox/ops/operation_frame.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/model/since_scan.h"

namespace quorvane {

namespace {

constexpr std::string_view status_prefix = "X-Mozilla-Status:";

// Clears the deleted flag (0x0008) in the lowest hex digit, keeping its
// other three bits. Upper-case digits never counted as deleted and stay.
void clear_deleted_flag(std::string& status) {
  if (status.size() < 4) return;
  char& c = status[3];
  switch (c) {
    case '8':
      c = '0';
      break;
    case '9':
      c = '1';
      break;
    case 'a':
      c = '2';
      break;
    case 'b':
      c = '3';
      break;
    case 'c':
      c = '4';
      break;
    case 'd':
      c = '5';
      break;
    case 'e':
      c = '6';
      break;
    case 'f':
      c = '7';
      break;
    default:
      break;
  }
}

// Removes the half-written file of a cancelled recovery (`partial`, which
// was to become `target`), and the ".sbd" directory when this run made it
// and nothing else is in it.
void discard_unfinished(run_context& ctx, const mbox_folder& folder, const std::string& partial,
                        const std::string& target, bool sbd_made) {
  if (!ctx.fs.remove_file(partial)) {
    const int err = errno;
    ctx.fail(strf("Cannot delete the unfinished %s", describe_error(partial, err).c_str()));
    return;
  }
  ctx.write_log(strf("Deleted the unfinished %s; its messages are still marked deleted in [%s]", target.c_str(),
                     folder.name.c_str()),
                LOG_LEVEL1);
  if (sbd_made) ctx.fs.remove_dir(directory_part(target));
}

}  // namespace

void recover_folder(run_context& ctx, mbox_folder& folder) {
  ctx.write_log(strf("Recovering deleted messages in [%s]", folder.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);
  if (folder.deleted.empty()) {
    ctx.write_log(strf("No messages that can be recovered  in %s", folder.name.c_str()), LOG_LEVEL1);
    return;
  }
  int picked = 0;
  for (const mbox_message* m : folder.deleted)
    if (is_deleted(*m) && m->selected) ++picked;
  if (picked == 0) {
    ctx.write_log(strf("No messages in %s selected to recover", folder.name.c_str()), LOG_LEVEL1);
    return;
  }
  const int total = static_cast<int>(folder.deleted.size());
  ctx.write_log(strf("[%s] contains %d deleted messages", folder.name.c_str(), total), LOG_LEVEL1);
  ctx.write_log(
      strf("[%s] contains %d deleted messages which are selected to be recovered", folder.name.c_str(), picked),
      LOG_LEVEL1);

  // The messages are found by the line numbers of the scan: a file that
  // changed since would give other lines than the ones picked.
  file_info info;
  if (compare_with_scan(ctx.fs, folder, folder.filename, info) == since_scan::changed) {
    ctx.fail(strf("ERROR: %s has changed since it was scanned; nothing recovered from it", folder.filename.c_str()));
    return;
  }

  line_reader in(ctx.fs);
  if (!in.open(folder.filename)) {
    ctx.fail("ERROR: cannot open " + folder.filename);
    return;
  }
  const std::string sbd = folder.filename + ".sbd";
  const bool sbd_made = !ctx.fs.is_dir(sbd);
  if (sbd_made && !ctx.fs.make_dirs(sbd)) {
    ctx.fail("ERROR while creating subfolder : " + sbd);
    return;
  }
  const std::string target = sbd + "/" + file_name_part(folder.filename) + "_recovered_" + time_stamp(ctx.now());
  ctx.write_log("Created subfolder : " + target, LOG_LEVEL1);
  // The messages are written under a hidden name and the file takes its
  // own name only once it is whole on disk: a run killed half way must not
  // leave a folder that passes for the recovery. The next run that changes
  // the store removes such a leftover. Never empties or follows anything
  // already there, and only the owner may read the recovered mail.
  const std::string partial = partial_file_of(target);
  line_writer out(ctx.fs);
  out.set_line_ends(ctx.line_ends);
  const bool taken = ctx.fs.exists(target);
  if (taken || !out.create(partial, 0600)) {
    const int err = taken ? EEXIST : errno;
    ctx.fail("ERROR: cannot create file " + target, describe_error(taken ? target : partial, err));
    if (sbd_made) ctx.fs.remove_dir(sbd);
    return;
  }

  int recovered = 0;
  try {
    line_no line = 1;
    std::string_view text;
    std::string rebuilt;
    std::size_t p = 0;
    while (p < folder.deleted.size() && ctx.running()) {
      mbox_message* m = folder.deleted[p];
      if (!(is_deleted(*m) && m->selected)) {
        ctx.write_log(
            strf("Deleted message %zu/%d in [%s] is not selected to be recovered", p + 1, total, folder.name.c_str()),
            LOG_LEVEL2);
        ++p;
        continue;
      }
      ctx.write_log(
          strf("Deleted message %zu/%d in [%s] is selected to be recovered", p + 1, total, folder.name.c_str()),
          LOG_LEVEL2);
      ctx.write_log(strf("Recovering Message %d/%d", recovered + 1, picked), LOG_LABEL2);
      ctx.log.set_progress_sub(static_cast<double>(recovered + 1) / picked);
      while (line < m->start_line && ctx.running() && in.next(text)) ++line;
      // Only the status line Thunderbird reads changes: the first one in
      // the header block. Any later one, and every line of the body, is
      // the message's own text and is copied as it stands.
      bool in_header = true;
      bool status_done = false;
      while (line <= m->endline && ctx.running() && in.next(text)) {
        ++line;
        if (in_header && !status_done && text.substr(0, status_prefix.size()) == status_prefix) {
          clear_deleted_flag(m->status);
          rebuilt.assign("X-Mozilla-Status: ");
          rebuilt += m->status;
          // A line too long to hold is replaced whole; its end is known
          // once its rest has been passed over.
          if (in.cut()) in.skip_rest();
          out.write_line(rebuilt, in.line_end());
          status_done = true;
        } else {
          if (text.empty()) in_header = false;
          out.write_line(text, in);
        }
        if (line % 100 == 0) ctx.log.pump();
      }
      // Cut short by a cancel: the message is not recovered.
      if (line <= m->endline && !ctx.running()) break;
      // A message counts as recovered once it has left our buffer.
      out.flush();
      ++recovered;
      ++ctx.done_count;
      folder.deleted.erase(folder.deleted.begin() + static_cast<std::ptrdiff_t>(p));
      ctx.write_log(strf("%d. From:%s, Date:%s", recovered, m->from.c_str(), m->date.c_str()), LOG_LEVEL1);
    }
    if (!ctx.running()) ctx.write_log("Cancelled", LOG_LEVEL1);
    if (!ctx.running() && recovered < picked) {
      // Stopped before every picked message was written whole: the file
      // would pass for the recovery the user asked for. The messages are
      // all still in the folder file, marked deleted as before.
      out.abandon();
      discard_unfinished(ctx, folder, partial, target, sbd_made);
      ctx.done_count -= recovered;
      ctx.write_log(strf("Recovered 0 messages from [%s]", folder.name.c_str()), LOG_LABEL2);
      return;
    }
    out.sync();
    out.close();
  } catch (const io_error& e) {
    // The folder file was only read, so every message is still there,
    // marked deleted as before; the half-written file goes. The run stops
    // like after a cancel.
    out.abandon();
    ctx.fail(e.what());
    ctx.fs.remove_file(partial);
    if (sbd_made) ctx.fs.remove_dir(sbd);
    ctx.done_count -= recovered;
    ctx.write_log(strf("Recovered 0 messages from [%s]", folder.name.c_str()), LOG_LABEL2);
    throw operation_aborted(e.what());
  }
  if (!ctx.fs.rename_noreplace(partial, target)) {
    const int err = errno;
    ctx.fail(strf("Cannot move/rename [%s] to [%s]", partial.c_str(), target.c_str()), describe_error(target, err));
    ctx.fs.remove_file(partial);
    if (sbd_made) ctx.fs.remove_dir(sbd);
    ctx.done_count -= recovered;
    ctx.write_log(strf("Recovered 0 messages from [%s]", folder.name.c_str()), LOG_LABEL2);
    return;
  }
  ctx.fs.sync_dir(sbd);
  // A new .sbd directory is an entry of the folder's own directory.
  if (sbd_made) ctx.fs.sync_dir(directory_part(folder.filename));
  ctx.made.push_back(target);
  ctx.write_log(strf("Recovered %d messages from [%s]", recovered, folder.name.c_str()), LOG_LABEL2);
}

void recover_folders(run_context& ctx, mbox_folder& folder, bool recursive) {
  operation_frame op;
  op.cancelled_scan_line = true;
  op.no_summary_after_cancelled_scan = true;
  op.ask = [&] {
    ctx.write_log("Prompting user to select messages to undelete", LOG_LEVEL1);
    return ctx.choices ? ctx.choices->select_messages_to_recover(folder, recursive) : choice_result::cancelled();
  };
  op.nothing_to_choose = "No deleted messages that can be recovered";
  op.none_chosen = "No messages selected";
  op.start_line = [&](int) { return strf("Recovering messages in [%s]...", folder.name.c_str()); };
  op.each_folder = [&ctx](mbox_folder& f) { recover_folder(ctx, f); };
  op.nothing_done = "No files were recovered";
  op.done_line = [](int done) { return "Recovered " + std::to_string(done) + " files"; };
  // The originals are not touched: the recovered messages go to new files.
  op.log_originals = false;
  op.rewrites = [](const mbox_folder&) { return false; };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
