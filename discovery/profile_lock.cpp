#include "discovery/profile_lock.h"

#include "mailbox/run/platform.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#endif

namespace quorvane {

namespace {

std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != platform::separator) dir += platform::separator;
  return dir;
}

#if !defined(_WIN32)

// A running Thunderbird holds a POSIX record lock on .parentlock for as
// long as it has the profile open; the lock goes away with the process, so
// a leftover file means nothing.
bool parentlock_held(const std::string& dir) {
  const std::string name = dir + ".parentlock";
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  query.l_start = 0;
  query.l_len = 0;
  const bool held = ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The "lock" symbolic link points at "IP:+PID" (the "+" only when the
// record lock is used too). It stays behind after a crash, so only a live
// process counts.
bool lock_link_live(const std::string& dir) {
  const std::string name = dir + "lock";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string text(target, static_cast<size_t>(n));
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  size_t at = colon + 1;
  if (at < text.size() && text[at] == '+') ++at;
  if (at >= text.size()) return false;
  char* end = nullptr;
  errno = 0;
  const long long pid = std::strtoll(text.c_str() + at, &end, 10);
  if (errno != 0 || *end != '\0' || pid <= 0 || pid > INT_MAX) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

#endif

}  // namespace

bool profile_in_use(const std::string& profile_dir) {
  if (profile_dir.empty()) return false;
  const std::string dir = with_separator(profile_dir);
#if defined(_WIN32)
  // parent.lock stays after Thunderbird exits; only an exclusive open that
  // fails because the file is shared shows a running program.
  const std::string name = dir + "parent.lock";
  HANDLE h = ::CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return false;
  }
  return ::GetLastError() == ERROR_SHARING_VIOLATION;
#else
  return parentlock_held(dir) || lock_link_live(dir);
#endif
}

std::string profile_dir_of(const std::string& local_folders_dir) {
  if (local_folders_dir.empty()) return "";
  std::string dir = platform::absolute_path(local_folders_dir);
#if !defined(_WIN32)
  // Follow links, so that a store reached through one finds its real profile.
  if (char* real = ::realpath(dir.c_str(), nullptr)) {
    dir = real;
    std::free(real);
  }
  for (;;) {
    const std::string candidate = with_separator(dir);
    struct stat st;
    if (::stat((candidate + "prefs.js").c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
    if (dir.size() <= 1) return "";
    const size_t slash = dir.find_last_of(platform::separator, dir.size() - 2);
    if (slash == std::string::npos) return "";
    dir = slash == 0 ? std::string(1, platform::separator) : dir.substr(0, slash);
  }
#else
  return "";
#endif
}

}  // namespace quorvane
