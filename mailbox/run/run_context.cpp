/*
 * Implements the run context's failure reporting, which logs each failure tagged LOG_ERROR, counts
 * it and keeps the first one's text for a summary, plus the local time stamp format.
 */
#include "mailbox/run/run_context.h"

#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

// A line indented under the one it belongs to is named without its indent.
std::string trimmed_start(std::string_view text) {
  // Text of only spaces, or no text at all, yields an empty string.
  const std::size_t at = text.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}

}  // namespace

run_context::run_context(reporter& r, file_system& f)
    : log(r), fs(f), temp_directory(platform::temp_dir()), line_ends(platform::default_line_ends()) {}

bool run_context::fail(std::string_view text, int flags) {
  write_log(text, flags | LOG_ERROR);
  // The post-increment tests the count before it rises, so only the first failure is kept.
  if (error_count_++ == 0) first_error_ = trimmed_start(text);
  return false;
}

bool run_context::fail(std::string_view text, std::string_view reason, int reason_flags) {
  write_log(text, LOG_LEVEL1 | LOG_ERROR);
  write_log(reason, reason_flags);
  // Only the text is kept as the first error, not the reason.
  if (error_count_++ == 0) first_error_ = trimmed_start(text);
  return false;
}

void run_context::fail_uncounted(std::string_view text, int flags, std::string_view reason) {
  write_log(text, flags | LOG_ERROR);
  if (!reason.empty()) write_log(reason, LOG_LEVEL1);
}

std::string time_stamp(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  return strf("%04d_%02d_%02d_%02d_%02d_%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec);
}

}  // namespace quorvane
