#include "shell/window_presence.h"

#include <algorithm>
#include <chrono>

namespace quorvane {

namespace {

std::string without_trailing_slash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

bool window_presence::hold(file_system& fs, const std::vector<std::string>& directories) {
  std::vector<std::string> wanted;
  for (const std::string& d : directories)
    if (!d.empty()) wanted.push_back(without_trailing_slash(d));
  // Let go first: a store shown again keeps its lock, and a lock of our
  // own must not pass for another window's.
  held_.erase(
      std::remove_if(held_.begin(), held_.end(),
                     [&](const auto& h) { return std::find(wanted.begin(), wanted.end(), h.first) == wanted.end(); }),
      held_.end());
  bool others = false;
  for (const std::string& dir : wanted) {
    if (std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.first == dir; })) continue;
    // A window that is opening the store at this instant holds it alone
    // for a moment: a short wait outlasts that.
    store_lock lock =
        store_lock::take(fs, dir, lock_kind::shared, "quorvane window", std::chrono::milliseconds(500), {}, file_name);
    // A store whose directory cannot take the mark is simply not marked.
    if (!lock.granted()) continue;
    others = others || lock.shared_with_others();
    held_.emplace_back(dir, std::move(lock));
  }
  return others;
}

bool window_presence::shared_now() const {
  return std::any_of(held_.begin(), held_.end(), [](const auto& h) { return h.second.shared_now(); });
}

}  // namespace quorvane
