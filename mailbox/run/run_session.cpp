/*
 * Runs one engine operation for a front end: take_store locks the store and notes its top
 * directory, begin builds a fresh context pointing at the journal and that store, run does the
 * work and turns exceptions into a failure, and result gathers counts and lists.
 */
#include "mailbox/run/run_session.h"

#include <cctype>

#include "mailbox/run/platform.h"
#include "mailbox/run/store_root.h"

namespace quorvane {

run_session::run_session(reporter& log, file_system& fs) : fs_(fs) { begin(log); }

run_context& run_session::begin(reporter& log) {
  // emplace destroys any earlier context, so its counts and lists start from zero again.
  ctx_.emplace(log, fs_);
  ctx_->journal_directory = platform::data_dir();
  ctx_->store_directory = store_directory_;
  return *ctx_;
}

bool run_session::take_store(const std::string& directory, lock_kind kind, const std::string& command,
                             std::chrono::milliseconds wait,
                             const std::function<bool(const store_lock& refused)>& keep_waiting) {
  // A subfolder's directory belongs to the store around it: its lock, its
  // kept originals.
  store_directory_ = store_top_directory(fs_, directory);
  if (ctx_) ctx_->store_directory = store_directory_;
  // With no wait and no callback one attempt is made; otherwise take retries every 100 ms.
  lock_ = wait.count() > 0 || keep_waiting ? store_lock::take(fs_, directory, kind, command, wait, keep_waiting)
                                           : store_lock::try_take(fs_, directory, kind, command);
  return lock_.granted();
}

std::string run_session::refusal() const {
  std::string text = lock_.advice();
  // Capitalises the advice's first letter so it stands as a sentence; an empty advice stays empty.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

run_result run_session::run(const std::function<void(run_context&)>& work) {
  failure_.clear();
  run_context& ctx = context();
  try {
    work(ctx);
  } catch (const operation_aborted& e) {
    failure_ = e.what();  // logged and counted where it happened
  } catch (const std::exception& e) {
    failure_ = e.what();
    // Other exceptions are logged and counted here, with an "ERROR: " prefix.
    ctx.fail(std::string("ERROR: ") + e.what());
  } catch (...) {
    failure_ = "unknown error";
    ctx.fail("ERROR: unknown error");
  }
  return result();
}

run_result run_session::result() const {
  run_result r;
  if (!ctx_) return r;
  const run_context& ctx = *ctx_;
  r.cancelled = ctx.cancelled();
  r.failure = failure_;
  r.done = ctx.done_count;
  r.errors = ctx.error_count();
  r.first_error = ctx.first_error();
  for (const rewritten_original& o : ctx.rewritten_originals) {
    r.changed.push_back(o.folder);
    if (o.kept) r.kept.push_back(o.copy);
  }
  r.made = ctx.made;
  return r;
}

}  // namespace quorvane
