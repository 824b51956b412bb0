#include "shell/application.h"

#include <QApplication>
#include <QLocale>
#include <cstring>
#include <string>
#include <vector>

#include "shell/desktop_identity.h"
#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/stop_signal_watch.h"
#include "shell/translation.h"

namespace quorvane {

int run_application(int argc, char** argv, const window_task& task) {
  QApplication app(argc, argv);  // takes the toolkit's own options out of argv
  QApplication::setApplicationName("Quorvane");
  QApplication::setOrganizationName("pellworth");
  apply_desktop_identity();
  // The window texts in the system's language (LANG, LC_MESSAGES, LC_ALL).
  install_translation(app, QLocale::system());

  std::vector<std::string> args;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--demo") == 0)
      demo = true;
    else
      args.emplace_back(argv[i]);
  }

  progress_window form_progress;
  main_window form_main(form_progress);
  form_main.show();
  // From here a log-out during a run cancels it and quits once the folder is back.
  stop_signal_watch stop_watch(form_main);
  form_main.startup(args, demo);
  config_window form_config(&form_main);
  form_main.set_config(&form_config);

  if (task) return task(form_main, form_progress, form_config);

  const int rc = app.exec();
  form_main.shutdown();
  return rc;
}

}  // namespace quorvane
