/*
 * Builds a non-modal help dialog around a QTextBrowser with Back and Close buttons; show_page
 * points the browser at a local HTML file and an optional anchor, then brings the window forward.
 */
#include "shell/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "shell/window_owner.h"

namespace quorvane {

help_window::help_window(QWidget* parent) : QDialog(parent) {
  setObjectName("form_help");
  setWindowTitle(tr("Quorvane Help"));
  // Not modal, so the main window stays usable while help is open beside it.
  setModal(false);
  resize(720, 560);

  browser = new QTextBrowser(this);
  browser->setObjectName("browser");
  // Pages of our own open here; addresses on the web go to the desktop's
  // browser, when there is one.
  browser->setOpenLinks(true);
  browser->setOpenExternalLinks(true);

  button_back = new QPushButton(tr("&Back"), this);
  button_back->setObjectName("button_back");
  button_back->setEnabled(false);
  button_close = new QPushButton(tr("&Close"), this);
  button_close->setObjectName("button_close");
  button_close->setDefault(true);
  connect(button_back, &QPushButton::clicked, browser, &QTextBrowser::backward);
  // Back is enabled only while the browser has history to go back to, starting disabled on the
  // first page.
  connect(browser, &QTextBrowser::backwardAvailable, button_back, &QPushButton::setEnabled);
  connect(button_close, &QPushButton::clicked, this, &QDialog::close);
  // The window title follows the page's own HTML title on every change of page, and falls back to
  // the default when a page has none.
  connect(browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Quorvane Help") : title);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button_back);
  buttons->addStretch();
  buttons->addWidget(button_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);
}

void help_window::show_page(const QString& file, const QString& section) {
  QUrl url = QUrl::fromLocalFile(file);
  if (!section.isEmpty()) url.setFragment(section);
  browser->setSource(url);
  // Centred over its owner only while hidden, so a window the user has already moved stays where
  // it is when another page is opened.
  if (!isVisible() && parentWidget() != nullptr) centre_on_owner(*this, *parentWidget()->window());
  show();
  raise();
  activateWindow();
}

}  // namespace quorvane
