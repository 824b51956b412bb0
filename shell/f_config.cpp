/*
 * Builds the Configuration dialog, whose backup and line-end radio buttons hold both the setting
 * in use and its editor. The constructor loads the stored values, run_config_dialog saves them on
 * OK or reloads them otherwise, and mode() and line_ends() read the buttons afterwards. The
 * settings live in the "config" group as the integer flags backup_no, backup_tmp and backup_same
 * and the string line_ends, and set_radio lets a stored 0 uncheck a button in an exclusive group.
 */
#include "shell/f_config.h"

#include "shell/dialog_buttons.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "mailbox/run/platform.h"
#include "shell/settings.h"
#include "shell/text_roles.h"
#include "shell/window_owner.h"

namespace quorvane {

namespace {

// Each explanation sits 20 pixels in from its radio button, with 8 pixels before the next one, and
// is marked as explanation text through mark_explanation.
QLabel* info_label(QWidget* parent, const char* name, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setWordWrap(true);
  mark_explanation(l);
  l->setContentsMargins(20, 0, 0, 8);
  return l;
}

}  // namespace

// On systems other than Windows, the caption names the directory platform::temp_dir reports, with
// trailing slashes trimmed down to no less than one character, so "/tmp//" shows as "/tmp" and "/"
// stays "/".
QString temp_choice_caption() {
#if defined(_WIN32)
  return config_window::tr("Backup original folders in &Windows temp directory");
#else
  // Name the place the originals really go to.
  QString dir = QString::fromStdString(platform::temp_dir());
  while (dir.size() > 1 && dir.endsWith('/')) dir.chop(1);
  return config_window::tr("Backup original folders in the &temporary directory (%1)").arg(dir);
#endif
}

// Paired with temp_choice_caption: the text for other systems points to the directory that the
// caption already names instead of naming it again.
QString temp_choice_explanation() {
#if defined(_WIN32)
  return config_window::tr(
      "All folders to be modified will be renamed (a timestamp will be added in their name) and copied in the Windows "
      "temporary files directory. If you change your mind you can undo any changes simply by renaming and copying "
      "them in your local folders directory. This is the recommended option.");
#else
  return config_window::tr(
      "All folders to be modified will be renamed (a timestamp will be added in their name) and copied in the "
      "temporary directory named above. If you change your mind you can undo any changes simply by renaming and "
      "copying them in your local folders directory. This is the recommended option.");
#endif
}

// Checks or unchecks one radio button. Checking lets auto-exclusivity uncheck the others in its
// group. Unchecking turns exclusivity off for a moment, because an auto-exclusive button ignores
// setChecked(false) on itself, and a stored 0 would then have no effect. An unchanged state
// returns at once.
void set_radio(QRadioButton* button, bool checked) {
  if (button->isChecked() == checked) return;
  if (checked) {
    button->setChecked(true);
    return;
  }
  button->setAutoExclusive(false);
  button->setChecked(false);
  button->setAutoExclusive(true);
}

config_window::config_window(QWidget* parent) : QDialog(parent), anchor_(parent) {
  setObjectName("form_config");
  setWindowTitle(tr("Configuration"));
  resize(630, 560);

  group_backup = new QGroupBox(tr("When modifying Thunderbird's Local Folders... "), this);
  group_backup->setObjectName("group_backup");
  rb_conf_backup_no = new QRadioButton(tr("&Do not create any backups"), group_backup);
  rb_conf_backup_no->setObjectName("rb_conf_backup_no");
  label_backup_no = info_label(group_backup, "label_backup_no",
                               tr("The original folders and messages will be discarded. This is not recommended. You "
                                  "will not be able to revert any changes if you change your mind or in the unlikely "
                                  "case that something goes wrong."));
  rb_conf_backup_temp = new QRadioButton(temp_choice_caption(), group_backup);
  rb_conf_backup_temp->setObjectName("rb_conf_backup_temp");
  label_backup_no1 = info_label(group_backup, "label_backup_no1", temp_choice_explanation());
  rb_conf_backup_same = new QRadioButton(tr("Create &Backup copies in same directory"), group_backup);
  rb_conf_backup_same->setObjectName("rb_conf_backup_same");
  label_backup_no2 = info_label(
      group_backup, "label_backup_no2",
      tr("Backup copies of original message folders will be kept in the same place as the modified folders by adding "
         "a timestamp in their name. Both the original and the modified folders will be visible from Thunderbird. You "
         "can delete either from inside Thunderbird as soon as you decide whether you want to keep the changes or "
         "not."));
  // Temp is the default choice; load_config then applies the stored values, and their fallbacks
  // keep temp selected when nothing is stored.
  rb_conf_backup_temp->setChecked(true);

  auto* group = new QVBoxLayout(group_backup);
  for (QWidget* w : std::initializer_list<QWidget*>{rb_conf_backup_no, label_backup_no, rb_conf_backup_temp,
                                                    label_backup_no1, rb_conf_backup_same, label_backup_no2})
    group->addWidget(w);
  group->addStretch();

  group_line_ends = new QGroupBox(tr("Line ends of rewritten folders"), this);
  group_line_ends->setObjectName("group_line_ends");
  rb_conf_line_ends_keep = new QRadioButton(tr("&Keep each line's own line end"), group_line_ends);
  rb_conf_line_ends_keep->setObjectName("rb_conf_line_ends_keep");
  rb_conf_line_ends_crlf = new QRadioButton(tr("End every line with C&R LF"), group_line_ends);
  rb_conf_line_ends_crlf->setObjectName("rb_conf_line_ends_crlf");
  label_line_ends = info_label(
      group_line_ends, "label_line_ends",
      tr("Kept line ends leave every message the operation does not change byte for byte as it was, as Thunderbird "
         "keeps them on this system. CR LF on every line is how Thunderbird writes folders on Windows."));
  auto* line_ends_group = new QVBoxLayout(group_line_ends);
  for (QWidget* w : std::initializer_list<QWidget*>{rb_conf_line_ends_keep, rb_conf_line_ends_crlf, label_line_ends})
    line_ends_group->addWidget(w);

  QHBoxLayout* buttons = make_ok_cancel_row(this, button_ok, button_cancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group_backup, 1);
  layout->addWidget(group_line_ends);
  layout->addLayout(buttons);

  load_config();
}

void config_window::load_config() {
  // Example: with backup_no=1 and backup_tmp=1 stored, no is checked first and then temp, which
  // unchecks no, so temp wins. With all three stored as 0, every button ends unchecked and mode()
  // reports same.
  auto s = shell::open_settings("config");
  // In this order, so that the last button stored as 1 wins.
  set_radio(rb_conf_backup_no, shell::read_int(*s, "backup_no", 0) == 1);
  set_radio(rb_conf_backup_temp, shell::read_int(*s, "backup_tmp", 1) == 1);
  set_radio(rb_conf_backup_same, shell::read_int(*s, "backup_same", 0) == 1);
  // An unset value falls back to the platform default, and any stored string other than "crlf"
  // counts as keep, so exactly one of the two buttons ends checked.
  const QString fallback = platform::default_line_ends() == line_end_mode::crlf ? "crlf" : "keep";
  const bool crlf = shell::read_string(*s, "line_ends", fallback) == "crlf";
  set_radio(rb_conf_line_ends_crlf, crlf);
  set_radio(rb_conf_line_ends_keep, !crlf);
}

void config_window::save_config() {
  auto s = shell::open_settings("config");
  // Each button's state is written as its own flag, so the stored values mirror the group as it
  // stands, and load_config reads them back in the same order.
  shell::write_int(*s, "backup_no", rb_conf_backup_no->isChecked() ? 1 : 0);
  shell::write_int(*s, "backup_tmp", rb_conf_backup_temp->isChecked() ? 1 : 0);
  shell::write_int(*s, "backup_same", rb_conf_backup_same->isChecked() ? 1 : 0);
  shell::write_string(*s, "line_ends", rb_conf_line_ends_crlf->isChecked() ? "crlf" : "keep");
}

// Cancelling or closing reloads the stored settings, so buttons the user toggled do not carry over
// into mode(), line_ends() or the next showing.
bool config_window::run_config_dialog() {
  if (exec_on_top(*this, anchor_) == QDialog::Accepted) {
    save_config();
    return true;
  }
  load_config();
  return false;
}

backup_mode config_window::mode() const {
  if (rb_conf_backup_no->isChecked()) return backup_mode::none;
  if (rb_conf_backup_temp->isChecked()) return backup_mode::temp;
  // The same directory, and also when stored settings select no button.
  return backup_mode::same;
}

line_end_mode config_window::line_ends() const {
  return rb_conf_line_ends_crlf->isChecked() ? line_end_mode::crlf : line_end_mode::keep;
}

}  // namespace quorvane
