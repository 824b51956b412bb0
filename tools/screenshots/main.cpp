// quorvane-screenshots OUTDIR: pictures of the desktop application's
// windows on the sample store, for the documentation (tools/screenshot.sh).

#include <QString>
#include <cstdio>
#include <vector>

#include "shell/application.h"
#include "tools/screenshots/screenshots.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quorvane-screenshots OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  char demo[] = "--demo";
  std::vector<char*> args = {argv[0], demo, nullptr};
  return quorvane::run_application(
      2, args.data(),
      [&](quorvane::main_window& main, quorvane::progress_window& progress, quorvane::config_window& config) {
        return quorvane::take_screenshots(out, main, progress, config);
      });
}
