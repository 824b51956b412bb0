// Whether a running Thunderbird has a profile open.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "discovery/profile_lock.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::lock_holder;
using testing::scoped_test_env;
using testing::write_file;

// The id of a process that has ended and been reaped.
pid_t dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  return pid;
}

TEST(ProfileLock, ParentlockHeldByAnotherProcess) {
  scoped_test_env env;
  const std::string profile = env.path("profile/");
  write_file(profile + "prefs.js", "");
  EXPECT_FALSE(profile_in_use(profile));  // no lock file at all

  lock_holder holder(profile + ".parentlock");
  ASSERT_TRUE(holder.locked());
  EXPECT_TRUE(profile_in_use(profile));
  EXPECT_TRUE(profile_in_use(env.path("profile")));  // without the trailing '/'
  holder.release();
  // The file stays behind after the program ends; it means nothing then.
  EXPECT_TRUE(testing::file_exists(profile + ".parentlock"));
  EXPECT_FALSE(profile_in_use(profile));
}

TEST(ProfileLock, LockLinkCountsOnlyForALiveProcess) {
  struct row {
    std::string target;
    bool in_use;
  };
  const row table[] = {
      {"127.0.1.1:+" + std::to_string(::getpid()), true},
      {"127.0.1.1:" + std::to_string(::getpid()), true},  // without the record-lock mark
      {"127.0.1.1:+" + std::to_string(dead_pid()), false},
      {"127.0.1.1:+", false},
      {"garbage", false},
      {"127.0.1.1:+12abc", false},
  };
  for (const auto& r : table) {
    scoped_test_env env;
    const std::string profile = env.path("profile/");
    write_file(profile + "prefs.js", "");
    write_file(profile + ".parentlock", "");
    ASSERT_EQ(::symlink(r.target.c_str(), (profile + "lock").c_str()), 0);
    EXPECT_EQ(profile_in_use(profile), r.in_use) << r.target;
  }
}

TEST(ProfileLock, ProfileOfAStore) {
  scoped_test_env env;
  const std::string profile = env.path("home/.thunderbird/abc.default/");
  write_file(profile + "prefs.js", "");
  write_file(profile + "Mail/Local Folders/Inbox", "");
  EXPECT_EQ(profile_dir_of(profile + "Mail/Local Folders/"), profile);
  EXPECT_EQ(profile_dir_of(profile + "Mail/Local Folders"), profile);
  // Reached through a link, the store still belongs to its real profile.
  ASSERT_EQ(::symlink((profile + "Mail/Local Folders").c_str(), env.path("store-link").c_str()), 0);
  EXPECT_EQ(profile_dir_of(env.path("store-link")), profile);
  write_file(env.path("loose/Local Folders/Inbox"), "");
  EXPECT_EQ(profile_dir_of(env.path("loose/Local Folders")), "");
}

}  // namespace
}  // namespace quorvane
