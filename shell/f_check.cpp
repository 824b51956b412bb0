#include "shell/f_check.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mailbox/run/platform.h"
#include "mailbox/run/run_session.h"
#include "shell/ui_text.h"

namespace quorvane {

namespace {

// Findings quote file names and Message-IDs: data, shown as plain text
// without the control bytes that could break a row.
QString shown(const std::string& s) {
  QString out = q(s);
  for (QChar& c : out)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar('?');
  return out;
}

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

  grid_findings = new QTreeWidget(this);
  grid_findings->setObjectName("grid_findings");
  grid_findings->setRootIsDecorated(false);
  grid_findings->setHeaderLabels({tr("Severity"), tr("Folder"), tr("Line"), tr("Finding"), tr("What to do")});
  grid_findings->header()->setStretchLastSection(true);

  label_summary = new QLabel(this);
  label_summary->setObjectName("label_summary");

  button_recheck = new QPushButton(tr("Check &again"), this);
  button_recheck->setObjectName("button_recheck");
  connect(button_recheck, &QPushButton::clicked, this, [this] { run(); });
  button_close = new QPushButton(tr("&Close"), this);
  button_close->setObjectName("button_close");
  button_close->setDefault(true);
  connect(button_close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(label_summary, 1);
  buttons->addWidget(button_recheck);
  buttons->addWidget(button_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(grid_findings, 1);
  layout->addLayout(buttons);
}

void check_window::run() {
  grid_findings->clear();
  result_ = check_result();
  // Another run of ours may be moving a folder file aside right now.
  run_session session(fs_);
  if (!session.take_store(store_, lock_kind::shared, "quorvane: check")) {
    label_summary->setText(q(session.refusal()));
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
  for (const finding& f : result_.findings) {
    auto* row = new QTreeWidgetItem(grid_findings);
    row->setText(COL_SEVERITY, finding_severity_name(f.severity));
    row->setText(COL_FOLDER, place(f));
    row->setText(COL_LINE, f.line > 0 ? QString::number(f.line) : QString());
    row->setText(COL_TEXT, shown(f.text));
    row->setText(COL_ACTION, shown(f.action));
    row->setToolTip(COL_TEXT, shown(f.text));
    row->setToolTip(COL_ACTION, shown(f.action));
  }
  for (int c = COL_SEVERITY; c < COL_ACTION; ++c) grid_findings->resizeColumnToContents(c);
  const int errors = result_.count(finding_severity::error);
  const int warnings = result_.count(finding_severity::warning);
  const int notes = result_.count(finding_severity::note);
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
