// quorvane-cli --help, COMMAND --help and the manual pages: every exit code
// the program can end with is explained, and the help fits a terminal.

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

#include "mailbox/run/platform.h"
#include "mailbox/run/stop_signals.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::run_cli;
using testing::scoped_test_env;

// Every status the program ends with: its own codes and those of the stop signals.
std::vector<int> exit_codes() {
  return {0,
          1,
          2,
          3,
          platform::exit_status_for_signal(SIGHUP),
          platform::exit_status_for_signal(SIGINT),
          platform::exit_status_for_signal(SIGTERM)};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The command names, as --help lists them after "commands:".
std::vector<std::string> command_names(const std::string& help) {
  std::vector<std::string> names;
  bool in_commands = false;
  for (const std::string& line : lines_of(help)) {
    if (line == "commands:")
      in_commands = true;
    else if (line.empty())
      in_commands = false;
    else if (in_commands && line.size() > 2 && line.compare(0, 2, "  ") == 0 && std::islower(line[2]))
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
  }
  return names;
}

// A code is mentioned as a word of its own, not inside another number.
bool mentions(const std::string& text, int code) {
  const std::string n = std::to_string(code);
  for (std::size_t at = text.find(n); at != std::string::npos; at = text.find(n, at + 1)) {
    const bool before = at == 0 || !std::isdigit(static_cast<unsigned char>(text[at - 1]));
    const bool after = at + n.size() == text.size() || !std::isdigit(static_cast<unsigned char>(text[at + n.size()]));
    if (before && after) return true;
  }
  return false;
}

TEST(CliHelp, EveryHelpTextFitsEightyColumnsAndNamesEveryExitCode) {
  scoped_test_env env;
  const auto help = run_cli({"--help"});
  ASSERT_EQ(help.exit_code, 0);
  const std::vector<std::string> commands = command_names(help.out);
  ASSERT_GE(commands.size(), 10u) << help.out;
  std::vector<std::pair<std::string, std::string>> texts{{"--help", help.out}};
  for (const std::string& c : commands) {
    const auto own = run_cli({c, "--help"});
    EXPECT_EQ(own.exit_code, 0) << c;
    EXPECT_EQ(own.out.rfind("Usage: quorvane-cli [global options] " + c, 0), 0u) << own.out;
    texts.emplace_back(c + " --help", own.out);
  }
  for (const auto& [what, text] : texts) {
    SCOPED_TRACE(what);
    for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 80u) << line;
    const std::size_t status = text.find("\nexit status:\n");
    ASSERT_NE(status, std::string::npos) << text;
    for (const int code : exit_codes()) EXPECT_TRUE(mentions(text.substr(status), code)) << code;
  }
  // Each command's options are in its own help.
  EXPECT_NE(texts.back().second.find("--pick"), std::string::npos);
}

TEST(CliHelp, ManualPagesNameEveryExitCodeAndTheTemporaryDirectory) {
  scoped_test_env env;
  ::unsetenv("TMPDIR");
  ASSERT_EQ(platform::temp_dir(), "/var/tmp/");
  for (const char* page : {"packaging/man/quorvane-cli.h2m", "packaging/man/quorvane.1.in"}) {
    SCOPED_TRACE(page);
    const std::string text = testing::read_file(std::string(QUORVANE_SOURCE_DIR) + "/" + page);
    const std::size_t status = text.find("EXIT STATUS");
    ASSERT_NE(status, std::string::npos);
    const std::size_t next = text.find("ENVIRONMENT", status);
    for (const int code : exit_codes()) EXPECT_TRUE(mentions(text.substr(status, next - status), code)) << code;
    // The default of TMPDIR, as the program has it.
    EXPECT_NE(text.find("(default \\fI/var/tmp\\fR"), std::string::npos);
    EXPECT_EQ(text.find("\\fI/tmp\\fR"), std::string::npos);
  }
}

// The page help2man makes from --help: the usage lines become its synopsis,
// not text inside DESCRIPTION.
TEST(CliHelp, GeneratedManualPageHasNoUsageLineInItsDescription) {
  const std::string page = std::string(QUORVANE_BINARY_DIR) + "/packaging/quorvane-cli.1";
  if (!testing::file_exists(page)) GTEST_SKIP() << "help2man did not make " << page;
  const std::string text = testing::read_file(page);
  const std::size_t description = text.find(".SH DESCRIPTION");
  ASSERT_NE(description, std::string::npos);
  const std::string rest = text.substr(description, text.find("\n.SH ", description + 1) - description);
  EXPECT_EQ(rest.find("usage:"), std::string::npos) << rest;
  EXPECT_EQ(rest.find("Usage:"), std::string::npos) << rest;
  EXPECT_TRUE(mentions(text.substr(text.find("EXIT STATUS")), 143));
}

}  // namespace
}  // namespace quorvane
