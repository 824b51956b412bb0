#pragma once
// Where Thunderbird keeps its profile list on each platform. What else
// differs between platforms is in mailbox/run/platform.h.

#include <string>
#include <vector>

namespace quorvane::platform {

// The user's application-data directory as the locator logs it, ending with
// a separator ($HOME/ here).
std::string app_data_dir();
// Where Thunderbird's profiles.ini may be, in the order to try.
std::vector<std::string> profiles_ini_candidates();

}  // namespace quorvane::platform
