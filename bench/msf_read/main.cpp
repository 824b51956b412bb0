// Times reading one .msf index: msf-read-timing FILE. Prints the messages
// read and the seconds taken (best of 3), or the reader's error.

#include <chrono>
#include <cstdio>
#include <string>

#include "mailbox/io/file_system.h"
#include "mailbox/model/msf_index.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: msf-read-timing FILE\n");
    return 2;
  }
  double best = 1e9;
  std::size_t messages = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    std::string text;
    if (!quorvane::file_system::real().read_whole_file(argv[1], text)) {
      std::perror(argv[1]);
      return 1;
    }
    quorvane::msf_index index;
    std::string error;
    if (!quorvane::parse_msf_index(text, index, error)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
    messages = index.messages.size();
  }
  std::printf("%zu messages, %.3f s\n", messages, best);
  return 0;
}
