// The progress line: on a terminal's standard error during a run, rewritten
// in place and removed at the end; never in a file, never on standard output.
// The terminal is a pseudo-terminal the test opens for the child.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::run_cli;
using testing::scoped_test_env;

struct pty_run {
  int exit_code = -1;
  std::string terminal;  // what the child wrote to its terminal (standard error)
  std::string out;       // its standard output, a file
};

// Runs quorvane-cli with standard error on a pseudo-terminal and standard
// output in a file, or on the terminal too when `out_file` is empty.
pty_run run_on_terminal(const std::vector<std::string>& args, const std::string& out_file) {
  pty_run result;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 120;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) {
    if (!out_file.empty()) {
      const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) _exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(QUORVANE_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(QUORVANE_CLI, argv.data());
    _exit(127);
  }
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0)
      result.terminal.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;  // EIO once the child has closed the terminal
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!out_file.empty()) result.out = testing::read_file(out_file);
  return result;
}

TEST(CliProgress, ShownOnATerminalDuringABackupAndNowhereElse) {
  scoped_test_env env;
  const auto made = run_cli({"demo-store", env.path("demo")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string local = made.out.substr(0, made.out.size() - 1);
  // One destination a run: two archives of one second would have one name.
  testing::shell("mkdir -p " + testing::sh_quote(env.path("backups/1")) + " " +
                 testing::sh_quote(env.path("backups/2")) + " " + testing::sh_quote(env.path("backups/3")) + " " +
                 testing::sh_quote(env.path("backups/4")));

  const pty_run shown =
      run_on_terminal({"--local-folders", local, "backup", "--to", env.path("backups/1")}, env.path("out.txt"));
  ASSERT_EQ(shown.exit_code, 0) << shown.terminal;
  // Drawn in place: a carriage return, the text, the rest of the line erased.
  const std::size_t first = shown.terminal.find("\r");
  ASSERT_NE(first, std::string::npos) << shown.terminal;
  const std::size_t erase = shown.terminal.find("\x1b[K", first);
  ASSERT_NE(erase, std::string::npos) << shown.terminal;
  const std::string drawn = shown.terminal.substr(first + 1, erase - first - 1);
  EXPECT_NE(drawn.find(" of "), std::string::npos) << drawn;  // bytes done of the total
  // Removed at the end: the last thing on the terminal is the erased line.
  EXPECT_EQ(shown.terminal.substr(shown.terminal.size() - 4), "\r\x1b[K") << shown.terminal;
  // Standard output, the log, is as without a terminal.
  EXPECT_EQ(shown.out.find('\r'), std::string::npos);
  EXPECT_EQ(shown.out.find("\x1b"), std::string::npos);
  EXPECT_NE(shown.out.find("Backing up messages... OK\n"), std::string::npos) << shown.out;

  // Standard error in a file (or a pipe): no progress line.
  const auto piped = run_cli({"--local-folders", local, "backup", "--to", env.path("backups/2")});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
  testing::shell(testing::sh_quote(QUORVANE_CLI) + " --local-folders " + testing::sh_quote(local) + " backup --to " +
                 testing::sh_quote(env.path("backups/3")) + " 2>" + testing::sh_quote(env.path("err.txt")) +
                 " >/dev/null");
  EXPECT_EQ(testing::read_file(env.path("err.txt")), "");

  // --no-progress: none on a terminal either.
  const pty_run declined = run_on_terminal(
      {"--no-progress", "--local-folders", local, "backup", "--to", env.path("backups/4")}, env.path("out2.txt"));
  EXPECT_EQ(declined.exit_code, 0);
  EXPECT_EQ(declined.terminal.find("\x1b[K"), std::string::npos) << declined.terminal;
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A warning for every message without a Content-Type: a flood on a terminal,
// counted into one line there; every line kept in a file or a pipe.
TEST(CliTerminal, RepeatedWarningsAreCountedOnATerminalOnly) {
  scoped_test_env env;
  std::string inbox;
  for (int i = 0; i < 1500; ++i) inbox += "From - x\nSubject: m" + std::to_string(i) + "\nTo: a@b\n\nbody\n\n";
  testing::write_file(env.path("lf/Inbox"), inbox);
  const std::string warning = "Warning: message headers incomplete!";

  // Without the progress line, which would stand between the lines.
  const pty_run terminal = run_on_terminal({"--no-progress", "--local-folders", env.path("lf"), "scan"}, "");
  EXPECT_EQ(terminal.exit_code, 0);
  EXPECT_EQ(count_of(terminal.terminal, warning), 1u) << terminal.terminal;
  EXPECT_NE(terminal.terminal.find(warning + "\r\n... (1,499 more)\r\n"), std::string::npos) << terminal.terminal;
  EXPECT_NE(terminal.terminal.find("[Inbox] contains 1500 messages"), std::string::npos);

  const auto piped = run_cli({"--local-folders", env.path("lf"), "scan"});
  EXPECT_EQ(count_of(piped.out, warning + "\n"), 1500u);
  EXPECT_EQ(piped.out.find("more)"), std::string::npos);
}

// --quiet: errors (on standard error) and the run's last line; --verbose:
// what --debuglevel 2 logs. The last of them and --debuglevel counts.
TEST(CliTerminal, QuietAndVerboseMapOntoTheDebugLevels) {
  scoped_test_env env;
  testing::write_file(env.path("lf/Inbox"), "From - x\nSubject: hello\n\nbody\n");
  const auto quiet = run_cli({"--quiet", "--local-folders", env.path("lf"), "scan"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "Scanning folders... OK\n");
  EXPECT_EQ(quiet.err, "");
  const auto quiet_error = run_cli({"--quiet", "--local-folders", env.path("lf"), "backup", "--to", env.path("none")});
  EXPECT_EQ(quiet_error.exit_code, 1);
  EXPECT_EQ(quiet_error.out, "Backing up messages... ended with 1 error\n");
  EXPECT_NE(quiet_error.err.find("quorvane-cli: Cannot use backup destination"), std::string::npos);

  const auto normal = run_cli({"--local-folders", env.path("lf"), "scan"});
  const auto verbose = run_cli({"--verbose", "--local-folders", env.path("lf"), "scan"});
  const auto level2 = run_cli({"--debuglevel", "2", "--local-folders", env.path("lf"), "scan"});
  EXPECT_EQ(verbose.out, level2.out);
  EXPECT_GT(verbose.out.size(), normal.out.size());
  EXPECT_EQ(run_cli({"--verbose", "--debuglevel", "1", "--local-folders", env.path("lf"), "scan"}).out, normal.out);
  EXPECT_EQ(run_cli({"--debuglevel", "3", "--quiet", "--local-folders", env.path("lf"), "scan"}).out, quiet.out);
}

}  // namespace
}  // namespace quorvane
