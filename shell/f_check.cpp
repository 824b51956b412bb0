#include "shell/f_check.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "mailbox/run/platform.h"
#include "mailbox/run/run_session.h"
#include "shell/finding_texts.h"
#include "shell/ui_text.h"

namespace quorvane {

namespace {

// Findings quote file names and Message-IDs: data, shown as plain text
// without the control bytes that could break a row.
QString shown(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar('?');
  return out;
}
QString shown(const std::string& s) { return shown(q(s)); }

// The folder, or for a file beside the folders the file itself.
QString place(const finding& f) {
  if (f.kind >= finding_kind::thunderbird_temp && f.kind <= finding_kind::orphan_msf) return shown(f.file);
  return f.folder.empty() ? check_window::tr("(store)") : shown(f.folder);
}

// The check's own progress state (running until it ends), with every log
// line passed on to the window's log, where Show log... finds it.
class passing_reporter : public reporter {
 public:
  explicit passing_reporter(reporter& to) : reporter(to.debug_level()), to_(to) {
    set_progress_state(PROGRESS_RUNNING);
  }

 protected:
  void line_written(std::string_view text, int flags) override { to_.write_log(text, flags); }

 private:
  reporter& to_;
};

}  // namespace

check_window::check_window(mbox_folder& folder, bool recursive, std::string store, file_system& fs, reporter& log,
                           QWidget* parent)
    : QDialog(parent), folder_(folder), recursive_(recursive), store_(std::move(store)), fs_(fs), log_(log) {
  setObjectName("form_check");
  setWindowTitle(tr("Check store"));
  resize(1000, 460);

  label_outcome = new QLabel(this);
  label_outcome->setObjectName("label_outcome");
  label_outcome->setWordWrap(true);
  label_outcome->setTextFormat(Qt::PlainText);
  label_outcome->hide();

  grid_findings = new QTreeWidget(this);
  grid_findings->setObjectName("grid_findings");
  grid_findings->setRootIsDecorated(false);
  grid_findings->setHeaderLabels({tr("Severity"), tr("Folder"), tr("Line"), tr("Finding"), tr("What to do")});
  grid_findings->header()->setStretchLastSection(true);
  // Long texts end in "..." in the list; the pane below has them whole.
  grid_findings->setTextElideMode(Qt::ElideRight);
  grid_findings->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(grid_findings, &QTreeWidget::currentItemChanged, this, [this] { show_detail(); });

  // What the selected finding is and what to do about it, wrapped in full:
  // a row never holds an advice wider than the window.
  label_detail = new QLabel(this);
  label_detail->setObjectName("label_detail");
  label_detail->setWordWrap(true);
  label_detail->setTextFormat(Qt::PlainText);
  label_detail->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label_detail->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  label_detail->setMinimumHeight(label_detail->fontMetrics().lineSpacing() * 4);
  label_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  label_summary = new QLabel(this);
  label_summary->setObjectName("label_summary");
  label_summary->setWordWrap(true);

  button_repair = new QPushButton(tr("&Repair..."), this);
  button_repair->setObjectName("button_repair");
  button_repair->setToolTip(tr("Shows what the repair would change, asks, repairs and checks again"));
  connect(button_repair, &QPushButton::clicked, this, [this] { done(repair_asked); });
  button_recheck = new QPushButton(tr("Check &again"), this);
  button_recheck->setObjectName("button_recheck");
  connect(button_recheck, &QPushButton::clicked, this, [this] { run(); });
  button_close = new QPushButton(tr("&Close"), this);
  button_close->setObjectName("button_close");
  button_close->setDefault(true);
  connect(button_close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(label_summary, 1);
  buttons->addWidget(button_repair);
  buttons->addWidget(button_recheck);
  buttons->addWidget(button_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_outcome);
  layout->addWidget(grid_findings, 1);
  layout->addWidget(label_detail);
  layout->addLayout(buttons);
}

void check_window::show_repair_outcome(const QString& text) {
  label_outcome->setText(tr("Repaired: %1").arg(text));
  label_outcome->setVisible(!text.isEmpty());
}

void check_window::show_detail() {
  const QTreeWidgetItem* row = grid_findings->currentItem();
  if (row == nullptr) {
    label_detail->clear();
    return;
  }
  label_detail->setText(
      tr("%1 in %2: %3\nWhat to do: %4")
          .arg(row->text(COL_SEVERITY), row->text(COL_FOLDER), row->text(COL_TEXT), row->text(COL_ACTION)));
}

void check_window::run() {
  grid_findings->clear();
  result_ = check_result();
  // Another run of ours may be moving a folder file aside right now.
  run_session session(fs_);
  if (!session.take_store(store_, lock_kind::shared, "quorvane: check")) {
    label_summary->setText(q(session.refusal()));
    button_repair->setEnabled(false);
    return;
  }
  int unreadable = 0;
  const check_work work = [&](reporter& log) {
    session.begin(log);
    unreadable = session.run([&](run_context& ctx) { result_ = check_folders(ctx, folder_, recursive_); }).errors;
  };
  if (in_background) {
    in_background(work);
  } else {
    passing_reporter log(log_);
    work(log);
  }
  // What needs doing first: errors, then warnings, then notes, each in the
  // order the check found them.
  std::vector<const finding*> order;
  for (const finding& f : result_.findings) order.push_back(&f);
  std::stable_sort(order.begin(), order.end(),
                   [](const finding* a, const finding* b) { return a->severity < b->severity; });
  for (const finding* f : order) {
    auto* row = new QTreeWidgetItem(grid_findings);
    row->setText(COL_SEVERITY, severity_text(f->severity));
    row->setText(COL_FOLDER, place(*f));
    row->setText(COL_LINE, f->line > 0 ? QString::number(f->line) : QString());
    // In the interface's language; the log and --json keep the engine's.
    const QString text = shown(finding_text(f->text));
    const QString action = shown(finding_text(f->action));
    row->setText(COL_TEXT, text);
    row->setText(COL_ACTION, action);
    row->setToolTip(COL_TEXT, text);
    row->setToolTip(COL_ACTION, action);
  }
  for (int c = COL_SEVERITY; c < COL_TEXT; ++c) grid_findings->resizeColumnToContents(c);
  // The finding takes at most half of the list, so that the start of what
  // to do stays in view at any width.
  grid_findings->resizeColumnToContents(COL_TEXT);
  const int room = grid_findings->viewport()->width() - grid_findings->columnWidth(COL_SEVERITY) -
                   grid_findings->columnWidth(COL_FOLDER) - grid_findings->columnWidth(COL_LINE);
  grid_findings->setColumnWidth(COL_TEXT, std::min(grid_findings->columnWidth(COL_TEXT), std::max(room / 2, 120)));
  if (grid_findings->topLevelItemCount() > 0) grid_findings->setCurrentItem(grid_findings->topLevelItem(0));
  show_detail();
  const int errors = result_.count(finding_severity::error);
  const int warnings = result_.count(finding_severity::warning);
  const int notes = result_.count(finding_severity::note);
  // The repair acts on errors and warnings; its dry run says which.
  button_repair->setEnabled(errors + warnings > 0 && result_.complete);
  QString summary = tr("Checked %1 folders: %2 errors, %3 warnings, %4 notes")
                        .arg(result_.folders)
                        .arg(errors)
                        .arg(warnings)
                        .arg(notes);
  if (unreadable > 0) summary += tr("; %1 could not be read (see the log)").arg(unreadable);
  if (!result_.complete) summary += tr(" (stopped before the end)");
  label_summary->setText(summary);
}

}  // namespace quorvane
