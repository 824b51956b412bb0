/*
 * Answers --help and --version before any window exists, and gives the running application its
 * desktop file name and window icon. answer_info_option scans the arguments and prints. print_help
 * may start a temporary core application so that the help page can be located.
 * apply_desktop_identity registers the bundled icons before building the fallback icon from them.
 */
#include "shell/desktop_identity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>
#include <optional>

#include "mailbox/run/version.h"
#include "shell/f_main.h"

// The resources of a static library are registered by hand.
static void register_app_icons() { Q_INIT_RESOURCE(app_icons); }

namespace quorvane {

const char* const app_id = QUORVANE_APP_ID;

namespace {

void print_help() {
  std::printf(
      "usage: quorvane [--demo] [debuglevelN] [profileNAME] [Qt options]\n"
      "\n"
      "Opens the Local Folders mail store of your Thunderbird profile for maintenance:\n"
      "index and search-data cleanup, undelete, compaction, duplicate and attachment\n"
      "removal, ZIP backup.\n"
      "\n"
      "options:\n"
      "  debuglevelN    0 to 3, how much is logged (default 1); the last argument\n"
      "                 that contains \"debuglevel\" sets it, the rest is the level\n"
      "  profileNAME    use the Thunderbird profile NAME (remembered for the next\n"
      "                 start); the last argument that contains \"profile\" sets it\n"
      "  --demo         write a sample profile with a Local Folders store under\n"
      "                 ~/.local/share/quorvane/demo and open it\n"
      "  --help         show this help and where the help page is\n"
      "  --version      show the version\n"
      "\n"
      "Qt's own options (-platform, -style, -display...) are understood as well.\n");
  // Where Help > Contents will look; asking needs the program's directory,
  // which a core application (no display) provides.
  int argc = 1;
  char name[] = "quorvane";
  char* argv[] = {name, nullptr};
  // QCoreApplication keeps references to argc and argv. Both are declared before app, so they
  // outlive it until it is destroyed at the end of this function.
  std::optional<QCoreApplication> app;
  // An existing application is reused; a temporary one is made only when none exists.
  if (QCoreApplication::instance() == nullptr) app.emplace(argc, argv);
  const QString page = main_window::help_file("welcome.html");
  std::printf("\nhelp page: %s\n", page.isEmpty() ? "not found" : page.toLocal8Bit().constData());
}

}  // namespace

// Returns 0 after printing, for the caller to exit with, and -1 when neither option is present.
// The first such option in argument order decides.
int answer_info_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      print_help();
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quorvane %s\n", QUORVANE_VERSION);
      return 0;
    }
  }
  return -1;
}

void apply_desktop_identity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(app_id));
  // The ":/icons" paths added below name these registered resources.
  register_app_icons();
  // The theme's icon when the package installed it, else the built-in copy.
  QIcon builtin;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    builtin.addFile(QString(":/icons/quorvane-%1.png").arg(size), QSize(size, size));
  // When the theme has no icon under the app id, the built-in set is used.
  QGuiApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(app_id), builtin));
}

}  // namespace quorvane
