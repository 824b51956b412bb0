// quorvane: the desktop application.

#include <QApplication>
#include <cstring>
#include <string>
#include <vector>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/screenshots.h"
#include "shell/stop_signal_watch.h"
#include "shell/timing_run.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes the toolkit's own options out of argv
  QApplication::setApplicationName("Thunderbird Quorvane");
  QApplication::setOrganizationName("pellworth");

  std::vector<std::string> args;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0)
      demo = true;
    else
      args.emplace_back(argv[i]);
  }

  quorvane::Tform_progress form_progress;
  quorvane::Tform_main form_main(form_progress);
  form_main.show();
  // From here a log-out during a run cancels it and quits once the folder is back.
  quorvane::stop_signal_watch stop_watch(form_main);
  form_main.startup(args, demo);
  quorvane::Tform_config form_config(&form_main);
  form_main.set_config(&form_config);

  // An automated timing run (QUORVANE_TIMING), used by bench/gui_scan.sh.
  if (const int rc = quorvane::run_timing_if_asked(form_main, form_progress); rc >= 0) return rc;
  // Pictures for the documentation (QUORVANE_SCREENSHOTS), used by tools/screenshot.sh.
  if (const int rc = quorvane::take_screenshots_if_asked(form_main, form_progress, form_config); rc >= 0) return rc;

  const int rc = app.exec();
  form_main.shutdown();
  return rc;
}
