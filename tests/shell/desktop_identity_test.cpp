// The application's ties to the desktop: its desktop entry's name and its
// window icon, built into the program so it shows without an installed
// icon theme; and which arguments are answered before the GUI starts.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "shell/desktop_identity.h"

using namespace quorvane;

class DesktopIdentityTest : public QObject {
  Q_OBJECT

 private slots:
  void entry_name_and_window_icon() {
    quorvane::apply_desktop_identity();
    QCOMPARE(QGuiApplication::desktopFileName(), QString(QUORVANE_APP_ID));
    const QIcon icon = QGuiApplication::windowIcon();
    QVERIFY(!icon.isNull());
    for (const int size : {16, 48, 256}) QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    QWidget window;
    QVERIFY(!window.windowIcon().pixmap(32, 32).isNull());
  }

  void only_help_and_version_are_answered_early() {
    struct row {
      std::vector<const char*> args;
      int expected;
    };
    const row table[] = {
        {{"quorvane"}, -1},
        {{"quorvane", "--demo", "debuglevel2", "profileWork"}, -1},
        {{"quorvane", "-style", "fusion"}, -1},
        {{"quorvane", "--version"}, 0},
        {{"quorvane", "profileWork", "--help"}, 0},
    };
    for (const auto& r : table) {
      std::vector<char*> argv;
      for (const char* a : r.args) argv.push_back(const_cast<char*>(a));
      argv.push_back(nullptr);
      QCOMPARE(quorvane::answer_info_option(static_cast<int>(r.args.size()), argv.data()), r.expected);
    }
  }
};

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  DesktopIdentityTest t;
  return QTest::qExec(&t, argc, argv);
}

#include "desktop_identity_test.moc"
