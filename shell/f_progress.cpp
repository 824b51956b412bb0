#include "shell/f_progress.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/f_edittext.h"
#include "shell/window_owner.h"

namespace quorvane {

namespace {

QProgressBar* make_bar(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setRange(0, 100);
  bar->setTextVisible(true);
  bar->setFixedHeight(20);
  bar->setVisible(false);
  return bar;
}

}  // namespace

progress_window::progress_window(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName("form_progress");
  setWindowTitle("form_progress");
  setModal(false);
  resize(589, 359);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(this);
  Label2->setObjectName("Label2");
  // Long folder paths must not widen the window.
  for (QLabel* l : {Label1, Label2}) l->setMinimumWidth(1), l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  ProgressBar1 = make_bar(this, "ProgressBar1");
  ProgressBar2 = make_bar(this, "ProgressBar2");
  // The window keeps one height from the start of a run to its outcome,
  // so that Cancel stays where the user aims: the bars keep their room
  // while hidden and the second label has room for an outcome of two lines.
  for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
  }

  memo_log = new QPlainTextEdit(this);
  memo_log->setObjectName("memo_log");
  memo_log->setReadOnly(true);
  memo_log->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(17);
  memo_log->setFont(mono);

  button_log = new QPushButton(tr("Show &Log"), this);
  button_log->setObjectName("button_log");
  button_log->setFixedWidth(104);
  cb_log = new QCheckBox(tr("Show log &progress"), this);
  cb_log->setObjectName("cb_log");
  button_ok = new QPushButton(tr("&OK"), this);
  button_ok->setObjectName("button_ok");
  button_cancel = new QPushButton(tr("&Cancel"), this);
  button_cancel->setObjectName("button_cancel");
  for (QPushButton* b : {button_ok, button_cancel}) {
    b->setFixedWidth(75);
    b->setAutoDefault(false);
  }
  button_log->setAutoDefault(false);

  connect(button_ok, &QPushButton::clicked, this, [this] { button_okClick(); });
  connect(button_cancel, &QPushButton::clicked, this, [this] { button_cancelClick(); });
  connect(button_log, &QPushButton::clicked, this, [this] { button_logClick(); });
  // Every recorded line looks at cb_log; the pane shows when it is ticked.
  connect(cb_log, &QCheckBox::toggled, this, [this] { show_log_pane(); });

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(button_log);
  bottom->addWidget(cb_log);
  bottom->addStretch();
  bottom->addWidget(button_ok);
  bottom->addWidget(button_cancel);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 15, 13);
  layout->addWidget(Label1);
  layout->addWidget(Label2);
  layout->addWidget(ProgressBar1);
  layout->addWidget(ProgressBar2);
  layout->addWidget(memo_log, 1);
  layout->addLayout(bottom);

  button_ok->setEnabled(false);
  button_cancel->setEnabled(false);
  button_log->setEnabled(false);
  memo_log->hide();
  Label2->setMinimumHeight(two_lines());
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  resize(width(), minimumSizeHint().height());
}

int progress_window::two_lines() const { return 2 * Label2->fontMetrics().lineSpacing(); }

void progress_window::set_owner(QWidget* owner) {
  owner_ = owner;
  if (owner != nullptr) keep_above(this, owner);
}

bool progress_window::progress_start(const std::string& title) {
  if (progress_state() == PROGRESS_RUNNING) return false;
  ProgressBar1->setVisible(false);
  ProgressBar2->setVisible(false);
  bar1_ = bar2_ = pending_bar{};
  // The label shows folder names in one line again while the run goes on.
  Label2->setWordWrap(false);
  Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  Label2->setMinimumHeight(two_lines());
  button_ok->setEnabled(false);
  button_ok->setDefault(false);
  button_cancel->setEnabled(true);
  button_log->setEnabled(false);
  finished_ = false;
  reporter::progress_start(title);
  if (!isVisible() && owner_ != nullptr) centre_on_owner(*this, *owner_);
  show();
  raise();
  activateWindow();
  refresh();
  return true;
}

void progress_window::progress_end(bool wait_for_ok) {
  reporter::progress_end(wait_for_ok);
  refresh();
  finished_ = wait_for_ok;
  if (wait_for_ok) {
    button_ok->setEnabled(true);
    button_cancel->setEnabled(false);
    button_log->setEnabled(true);
    // Enter (and Esc, see reject) closes the finished run's window.
    button_ok->setDefault(true);
    button_ok->setFocus();
  } else {
    hide();
  }
  refresh();
}

void progress_window::button_cancelClick() {
  set_progress_state(PROGRESS_CANCELLED);
  hide();
  emit cancel_requested();
}

void progress_window::button_okClick() {
  set_progress_state(PROGRESS_IDLE);
  hide();
}

void progress_window::button_logClick() {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(full_log().size()));
  for (const auto& l : full_log()) lines.append(QString::fromStdString(l));
  edit_text(tr("Log - Quorvane"), lines, true, owner_ != nullptr ? owner_ : this);
}

void progress_window::show_outcome(const QString& heading, const QString& text) {
  Label1->setText(heading);
  Label2->setWordWrap(true);
  Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label2->setText(text);
  Label2->setToolTip(text);
  // The window grows by the lines the outcome takes.
  const int need = Label2->heightForWidth(Label2->width());
  Label2->setMinimumHeight(std::max(need, two_lines()));
  if (QLayout* l = layout()) l->activate();
  resize(width(), std::max(height(), minimumSizeHint().height()));
}

void progress_window::show_log_pane() {
  // An empty pane says nothing: it shows once the user asks for the live
  // log, or once it holds lines.
  const bool show = cb_log->isChecked() || !memo_log->document()->isEmpty() || memo_has_pending_;
  if (show == !memo_log->isHidden()) return;
  memo_log->setVisible(show);
  if (QLayout* l = layout()) l->activate();
  resize(width(), show ? std::max(height(), 359) : minimumSizeHint().height());
}

void progress_window::show_caption(const std::string& text) {
  if (!finished_) setWindowTitle(QString::fromStdString(text));
}

void progress_window::show_label1(std::string_view text) {
  if (finished_) return;
  label1_.assign(text);
  label1_changed_ = true;
}

void progress_window::show_label2(std::string_view text) {
  if (finished_) return;
  label2_.assign(text);
  label2_changed_ = true;
}

void progress_window::show_progress(int bar, int position) {
  if (finished_) return;
  pending_bar& b = bar == 1 ? bar1_ : bar2_;
  b.changed = true;
  b.position = position;
}

void progress_window::line_recorded(const std::string& line) {
  if (!cb_log->isChecked()) return;
  if (memo_has_pending_) memo_pending_ += '\n';
  memo_pending_ += QString::fromStdString(line);
  memo_has_pending_ = true;
}

void progress_window::refresh() {
  if (label1_changed_) Label1->setText(QString::fromStdString(label1_));
  if (label2_changed_) Label2->setText(QString::fromStdString(label2_));
  label1_changed_ = label2_changed_ = false;
  for (auto [b, bar] : {std::pair{&bar1_, ProgressBar1}, std::pair{&bar2_, ProgressBar2}}) {
    if (!b->changed) continue;
    bar->setVisible(true);
    bar->setValue(b->position);
    b->changed = false;
  }
  if (memo_has_pending_) {
    // Follow the run while the view is at the end; leave a user who
    // scrolled back to read where he is.
    QScrollBar* bar = memo_log->verticalScrollBar();
    const bool follow = bar->value() == bar->maximum();
    memo_log->appendPlainText(memo_pending_);
    if (follow) {
      memo_log->moveCursor(QTextCursor::End);
      memo_log->ensureCursorVisible();
    }
    memo_pending_.clear();
    memo_has_pending_ = false;
  }
}

void progress_window::on_pump() {
  // Whatever comes in until the event loop runs again is shown at once.
  if (refresh_queued_) return;
  refresh_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    refresh_queued_ = false;
    refresh();
  });
}

void progress_window::reject() {
  // Esc answers Cancel while a run goes on, and OK once it has ended.
  if (button_cancel->isEnabled())
    button_cancelClick();
  else if (button_ok->isEnabled())
    button_okClick();
}

void progress_window::closeEvent(QCloseEvent* event) {
  // The window has no close button; a window manager's close acts like
  // the button that is enabled, so the state never goes out of step.
  event->ignore();
  if (button_cancel->isEnabled())
    button_cancelClick();
  else if (button_ok->isEnabled())
    button_okClick();
}

}  // namespace quorvane
