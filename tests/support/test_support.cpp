/*
 * Test helpers for the engine and command-line tests. scoped_test_env makes a fresh directory,
 * points HOME, TMPDIR and the XDG locations into it, and on destruction restores those variables
 * and deletes the tree. The file and text helpers read and write exact bytes and compare whole
 * lines. recording_reporter and scripted_chooser record what the engine reports and asks, and can
 * cancel a run. run_program forks and execs a program, capturing its output in unlinked temporary
 * files that are read back after it exits.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvane::testing {

namespace fs = std::filesystem;

scoped_test_env::scoped_test_env() {
  // mkdtemp overwrites the XXXXXX in place, so the buffer must be writable; afterwards pattern
  // holds the name of the created directory.
  std::string pattern = (fs::temp_directory_path() / "quorvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  // Present variables go to saved_ and absent ones to unset_, so the destructor can restore
  // exactly the environment that existed before.
  for (const char* name : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
    if (const char* old = std::getenv(name))
      saved_.emplace_back(name, old);
    else
      unset_.emplace_back(name);
  }
  fs::create_directories(dir_ + "/home");
  fs::create_directories(dir_ + "/tmp");
  fs::create_directories(dir_ + "/config");
  fs::create_directories(dir_ + "/data");
  ::setenv("HOME", (dir_ + "/home").c_str(), 1);
  ::setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
}

scoped_test_env::~scoped_test_env() {
  for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  for (const auto& name : unset_) ::unsetenv(name.c_str());
  std::error_code ec;
  // Tests may leave read-only directories behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(dir_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped because fs::permissions follows links and could otherwise change a
    // target outside dir_.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The error_code overloads keep the destructor from throwing.
  fs::remove_all(dir_, ec);
}

std::string scoped_test_env::path(const std::string& relative) const { return dir_ + "/" + relative; }

void write_file(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  // Binary mode with truncation writes CR LF fixtures byte for byte and drops any earlier, longer
  // content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // One check after the write covers both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string dir_on_another_file_system(const scoped_test_env& env) {
  struct stat here {
  }, shm{};
  // A matching st_dev means /dev/shm is on the same file system, so there is nothing to offer and
  // "" is returned; a failed stat gives "" as well.
  if (::stat(env.dir().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) return "";
  char pattern[] = "/dev/shm/quorvane-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return "";
  return pattern;
}

bool waits_for_lock(int pid) {
  // A waiter's line reads "... -> FLOCK ... <pid> ...".
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line))
    if (line.find("-> FLOCK") != std::string::npos && line.find(" " + std::to_string(pid) + " ") != std::string::npos)
      return true;
  return false;
}

bool file_exists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling symlink count as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> list_names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Sorted because directory_iterator order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

std::string lines(const std::vector<std::string>& text, const std::string& eol) {
  std::string out;
  for (const auto& l : text) out += l + eol;
  return out;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // When no newline is left, end - start wraps to a huge count and substr takes the rest: "a\nb"
    // gives {"a","b"}, while "a\n" gives only {"a"}.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool has_line(const std::string& text, const std::string& line) {
  // The leading "\n" lets the first line match; a last line without its newline never matches, so
  // has_line("x", "x") is false.
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string recording_reporter::text() const {
  std::string out;
  for (const auto& l : full_log()) out += l + "\n";
  return out;
}

bool recording_reporter::has_line(const std::string& line) const {
  return std::find(full_log().begin(), full_log().end(), line) != full_log().end();
}

void recording_reporter::line_recorded(const std::string& line) {
  if (!cancel_on_line.empty() && line == cancel_on_line) set_progress_state(PROGRESS_CANCELLED);
  // Compared with >=, so with 3 the run is cancelled once the third line is recorded.
  if (cancel_after_lines > 0 && static_cast<long long>(full_log().size()) >= cancel_after_lines)
    set_progress_state(PROGRESS_CANCELLED);
}

void recording_reporter::on_pump() {
  ++pumps;
  // The run is cancelled only while running() is true, so an already cancelled or finished state
  // is left alone.
  if (cancel_after_pumps > 0 && pumps >= cancel_after_pumps && running()) set_progress_state(PROGRESS_CANCELLED);
}

bool scripted_chooser::choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) {
  ++calls;
  last_mode = mode;
  last_caption = caption;
  // Copied before the script runs, so tests see the rows as they were shown.
  last_rows = rows;
  // Without a script every question is accepted.
  return answer_ ? answer_(mode, rows) : true;
}

namespace {
std::string slurp_fd(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // End of file and a read error both stop the loop.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}
}  // namespace

std::string sh_quote(const std::string& s) {
  std::string out = "'";
  // Each ' becomes '\'' : it's gives 'it'\''s'.
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string shell(const std::string& command, int* status) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose returns a wait status, not a plain exit code.
  const int rc = ::pclose(p);
  if (status) *status = rc;
  return out;
}

cli_result run_cli(const std::vector<std::string>& args) { return run_program(QUORVANE_CLI, args); }

cli_result run_program(const std::string& program_path, const std::vector<std::string>& args) {
  char out_name[] = "/tmp/quorvane-cli-out-XXXXXX";
  char err_name[] = "/tmp/quorvane-cli-err-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  const int err_fd = ::mkstemp(err_name);
  ::unlink(out_name);
  ::unlink(err_name);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // Standard input is /dev/null, so a program that reads input gets end of file instead of
    // blocking.
    const int null_fd = ::open("/dev/null", O_RDONLY);
    ::dup2(null_fd, 0);
    std::vector<char*> argv;
    std::string program = program_path;
    argv.push_back(program.data());
    // Copies give execv the mutable char* it needs.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  cli_result result;
  // For example, a program killed by SIGKILL (9) yields 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ::lseek(out_fd, 0, SEEK_SET);
  ::lseek(err_fd, 0, SEEK_SET);
  result.out = slurp_fd(out_fd);
  result.err = slurp_fd(err_fd);
  ::close(out_fd);
  ::close(err_fd);
  return result;
}

std::string demo_local_folders(const scoped_test_env& env) {
  const auto made = run_cli({"demo-store", env.path("demo")});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  // Drops the final character, the newline after the printed path.
  return made.out.substr(0, made.out.size() - 1);
}

}  // namespace quorvane::testing
