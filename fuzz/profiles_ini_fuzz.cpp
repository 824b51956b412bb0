// profiles.ini, and anything else in its place.

#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::ini_file ini;
  // The input is copied whole into a string, NUL bytes included.
  ini.parse(std::string(reinterpret_cast<const char*>(data), size));
  // Each section is queried for Path, IsRelative and Default; the values are dropped, so only a
  // crash fails the run.
  for (const std::string& section : ini.sections()) {
    (void)ini.read_string(section, "Path", "");
    (void)ini.read_integer(section, "IsRelative", 1);
    (void)ini.read_integer(section, "Default", 0);
  }
  return 0;
}
