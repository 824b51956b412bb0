/*
 * Finds the top directory of the mail store that holds a given directory and pairs it with that
 * directory's device and inode. store_top_directory makes the path absolute, follows links and
 * climbs out of ".sbd" directories; identify_store then stats the result.
 */
#include "mailbox/run/store_root.h"

#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

bool is_sbd(const std::string& path) {
  const std::string name = file_name_part(path);
  // The name must be longer than four characters, so a name that is only ".sbd" does not count.
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".sbd") == 0;
}

}  // namespace

std::string store_top_directory(file_system& fs, const std::string& directory) {
  const std::string given = without_trailing_slashes(platform::absolute_path(directory));
  std::string real;
  if (!fs.resolve_links(given, real)) real = given;
  real = without_trailing_slashes(real);
  if (!is_sbd(given) && !is_sbd(real)) return given;
  std::string top = is_sbd(given) ? given : real;
  while (is_sbd(top)) {
    const std::string parent = without_trailing_slashes(directory_part(top));
    // Stops when no parent is left, or when the parent is the path itself.
    if (parent.empty() || parent == top) break;
    top = parent;
  }
  return top;
}

store_identity identify_store(file_system& fs, const std::string& directory) {
  store_identity id;
  id.directory = store_top_directory(fs, directory);
  file_info info;
  if (fs.stat(id.directory, info) && info.is_dir) {
    id.device = info.device;
    id.inode = info.inode;
  }
  return id;
}

}  // namespace quorvane
