// Date header values, and formatting whatever number they give.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/model/mail_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const double value = quorvane::parse_mail_date(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)quorvane::format_mail_date(value);
  return 0;
}
