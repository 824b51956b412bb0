#pragma once
// One run of the engine, as every front end starts it: the store's lock
// taken (or its refusal worded), the run context built with the place of
// the journal and the store it belongs to, the work done with whatever it
// throws turned into a failure, and what came of it handed back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/run/report.h"
#include "mailbox/run/run_context.h"
#include "mailbox/run/store_lock.h"

namespace quorvane {

// What a run did, for a front end's closing line and its summary.
struct run_result {
  bool cancelled = false;
  // What stopped the run before its end (a read or write error, an
  // exception); empty when it ran to its end.
  std::string failure;
  std::int32_t done = 0;
  std::int32_t errors = 0;
  // The first failure the run reported: what went wrong, not just how often.
  std::string first_error;
  std::vector<std::string> changed;  // folders rewritten, in order
  std::vector<std::string> kept;     // where their originals were kept
  std::vector<std::string> made;     // archives, copies, recovered folders
};

class run_session {
 public:
  // Works through `fs`. A front end that knows where the run reports to
  // from the start says so here; one that takes the store on its own
  // thread and runs the work on another says so at begin().
  explicit run_session(file_system& fs = file_system::real()) : fs_(fs) {}
  run_session(reporter& log, file_system& fs = file_system::real());
  run_session(const run_session&) = delete;
  run_session& operator=(const run_session&) = delete;

  // Takes the lock of the store `directory` lies in, for `command` (how
  // other runs name this one), trying until `wait` has passed or
  // `keep_waiting` says no; the run's kept originals are then recorded
  // under that store, whose top directory the context's store_directory
  // names. False when refused: refusal() says why.
  bool take_store(const std::string& directory, lock_kind kind, const std::string& command,
                  std::chrono::milliseconds wait = {},
                  const std::function<bool(const store_lock& refused)>& keep_waiting = {});
  const store_lock& lock() const { return lock_; }
  // The lock's refusal as a sentence, to show on its own.
  std::string refusal() const;
  // Gives the store up before the session ends (its end does too).
  void release_store() { lock_.release(); }

  // Builds the context, reporting to `log`, its journal in the user's data
  // directory and its kept originals recorded under the store taken.
  run_context& begin(reporter& log);
  // The context begin() built.
  run_context& context() { return *ctx_; }

  // Does `work` with the context. A read or write error that ended the
  // run (already logged) and any other exception (logged here) become
  // its failure; the counts and lists come from the context.
  run_result run(const std::function<void(run_context&)>& work);
  // What the context holds now, for work done without run().
  run_result result() const;

 private:
  file_system& fs_;
  std::string store_directory_;
  std::optional<run_context> ctx_;
  store_lock lock_;
  std::string failure_;
};

}  // namespace quorvane
