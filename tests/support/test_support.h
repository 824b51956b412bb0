#pragma once
// Helpers shared by the engine and command-line tests. Every test works in
// a fresh temporary directory, with HOME, TMPDIR and the settings location
// pointed into it, so no test touches a real mail store or real settings.

#include <functional>
#include <string>
#include <vector>

#include "mailbox/run/report.h"
#include "mailbox/ops/selection.h"

namespace quorvane::testing {

// A temporary directory that also becomes HOME, TMPDIR, XDG_CONFIG_HOME and
// XDG_DATA_HOME for its lifetime; removed with everything in it afterwards.
class scoped_test_env {
 public:
  scoped_test_env();
  ~scoped_test_env();
  scoped_test_env(const scoped_test_env&) = delete;
  scoped_test_env& operator=(const scoped_test_env&) = delete;

  const std::string& dir() const { return dir_; }
  // dir() + "/" + relative
  std::string path(const std::string& relative) const;

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
// A new directory on another file system than `env`'s (/dev/shm), for
// moves that must copy; "" when there is none to write to. The caller
// removes it.
std::string dir_on_another_file_system(const scoped_test_env& env);
// Whether process `pid` waits for a lock, as /proc/locks shows its waiters.
bool waits_for_lock(int pid);
// Files and directories directly in `dir`, sorted.
std::vector<std::string> list_names(const std::string& dir);
// Lines joined with "\n" after each, for building fixtures.
std::string lines(const std::vector<std::string>& text, const std::string& eol = "\n");
// The lines of a program's output, without their ends; a last line
// without an end counts too.
std::vector<std::string> split_lines(const std::string& text);
// Whether `text` holds `line` as a whole line.
bool has_line(const std::string& text, const std::string& line);
bool ends_with(const std::string& text, const std::string& tail);

// Records everything the engine reports, and can cancel the run after a
// given number of pumps or when a given line is recorded.
class recording_reporter : public reporter {
 public:
  explicit recording_reporter(int debug_level = 1) : reporter(debug_level) { set_progress_state(PROGRESS_RUNNING); }

  std::vector<std::string> label1, label2;
  std::vector<int> main_bar, sub_bar;
  long long pumps = 0;

  // Cancel once pump() has been called this many times (0 = never).
  long long cancel_after_pumps = 0;
  // Cancel right after a recorded line equal to this text.
  std::string cancel_on_line;
  // Cancel right after this many lines were recorded (0 = never).
  long long cancel_after_lines = 0;

  // Recorded lines as one text, one line each.
  std::string text() const;
  bool has_line(const std::string& line) const;

 protected:
  void show_label1(std::string_view t) override { label1.emplace_back(t); }
  void show_label2(std::string_view t) override { label2.emplace_back(t); }
  void show_progress(int bar, int position) override { (bar == 1 ? main_bar : sub_bar).push_back(position); }
  void line_recorded(const std::string& line) override;
  void on_pump() override;
};

// Answers the engine's questions from a script.
class scripted_chooser : public chooser {
 public:
  using script = std::function<bool(select_mode, std::vector<selection_row>&)>;
  scripted_chooser(reporter& log, script answer) : chooser(log), answer_(std::move(answer)) {}

  bool uncompressed_answer = false;
  int calls = 0;
  select_mode last_mode = SELECT_RECOVER;
  std::string last_caption;
  std::vector<selection_row> last_rows;  // as shown, before the script changed them

  bool confirm_uncompressed_backup() override {
    ++confirm_calls;
    return uncompressed_answer;
  }
  int confirm_calls = 0;

 protected:
  bool choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) override;

 private:
  script answer_;
};

// Single-quotes a text for /bin/sh.
std::string sh_quote(const std::string& s);
// Runs a shell command (for tools such as unzip) and returns its standard
// output; the exit status goes to *status when given.
std::string shell(const std::string& command, int* status = nullptr);

struct cli_result {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs quorvane-cli with the given arguments (no shell involved).
cli_result run_cli(const std::vector<std::string>& args);
// Runs `program` (another build of the command line) with the given
// arguments (no shell involved); standard input is /dev/null. A program
// killed by signal N ends with 128 + N.
cli_result run_program(const std::string& program, const std::vector<std::string>& args);
// Makes the command line's sample store under env's "demo" and returns its
// Local Folders directory.
std::string demo_local_folders(const scoped_test_env& env);

}  // namespace quorvane::testing
