#include "shell/help_window.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quorvane {

help_window::help_window(QWidget* parent) : QDialog(parent) {
  setObjectName("form_help");
  setWindowTitle("Quorvane Help");
  setModal(false);
  resize(720, 560);

  browser = new QTextBrowser(this);
  browser->setObjectName("browser");
  // Pages of our own open here; addresses on the web go to the desktop's
  // browser, when there is one.
  browser->setOpenLinks(true);
  browser->setOpenExternalLinks(true);

  BitBtn_back = new QPushButton("&Back", this);
  BitBtn_back->setObjectName("BitBtn_back");
  BitBtn_back->setEnabled(false);
  BitBtn_close = new QPushButton("&Close", this);
  BitBtn_close->setObjectName("BitBtn_close");
  BitBtn_close->setDefault(true);
  connect(BitBtn_back, &QPushButton::clicked, browser, &QTextBrowser::backward);
  connect(browser, &QTextBrowser::backwardAvailable, BitBtn_back, &QPushButton::setEnabled);
  connect(BitBtn_close, &QPushButton::clicked, this, &QDialog::close);
  connect(browser, &QTextBrowser::sourceChanged, this, [this] {
    const QString title = browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QString("Quorvane Help") : title);
  });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn_back);
  buttons->addStretch();
  buttons->addWidget(BitBtn_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser, 1);
  layout->addLayout(buttons);
}

void help_window::show_page(const QString& file, const QString& section) {
  QUrl url = QUrl::fromLocalFile(file);
  if (!section.isEmpty()) url.setFragment(section);
  browser->setSource(url);
  show();
  raise();
  activateWindow();
}

}  // namespace quorvane
