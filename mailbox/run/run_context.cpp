#include "mailbox/run/run_context.h"

#include "mailbox/run/platform.h"

namespace quorvane {

run_context::run_context(reporter& r, file_system& f)
    : log(r), fs(f), temp_directory(platform::temp_dir()), line_ends(platform::default_line_ends()) {}

bool run_context::fail(std::string_view text, int flags) {
  write_log(text, flags);
  ++error_count;
  return false;
}

bool run_context::fail(std::string_view text, std::string_view reason, int reason_flags) {
  write_log(text, LOG_LEVEL1);
  write_log(reason, reason_flags);
  ++error_count;
  return false;
}

std::string time_stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return strf("%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec);
}

}  // namespace quorvane
