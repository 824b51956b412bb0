/*
 * Shows where a profile's folder space goes. A chart and a table list the same folders in the same
 * order, so one row index means the same folder in rows_, in the chart and in the table, and the
 * chart holds the current row. Choosing a folder in either view moves the other one. It also
 * relabels the three action buttons with what Compact, Remove duplicates and Remove attachments
 * would free there, the last for the size band picked in the combo box. An action button or a
 * chart segment stores folder, operation and band size in chosen_ and closes the dialog as
 * accepted; Close rejects it.
 */
#include "shell/f_space.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "discovery/folder_tree.h"
#include "shell/space_chart.h"
#include "shell/ui_text.h"

namespace quorvane {

namespace {

// A negative count shows as the text for zero, because display_size takes an unsigned value; for
// example, -5 is clamped to 0 before the cast.
QString size_text(std::int64_t n) { return q(display_size(static_cast<std::uint64_t>(std::max<std::int64_t>(0, n)))); }

// No fixed underlying type: lupdate loses the namespace after one, and
// files the texts that follow under the wrong class.
enum column { COL_FOLDER, COL_SIZE, COL_DELETED, COL_DUPLICATES, COL_ATTACHMENTS, COL_KEPT, COL_INDEX };

}  // namespace

space_window::space_window(const space_report& report, const QString& heading, QWidget* parent) : QDialog(parent) {
  setObjectName("form_space");
  setWindowTitle(tr("Where the space goes"));

  // Folders with nothing at all to show (a directory of subfolders only) are left out.
  for (const space_folder& f : report.folders) {
    const space_figures& g = f.figures;
    // A folder file that exists always gets a row, even at zero bytes. A missing one gets a row
    // only for kept originals, or for index and search data left behind.
    if (f.folder->exists || g.kept_bytes != 0 || g.index_bytes + g.search_bytes != 0) rows_.push_back(&f);
  }

  label_heading = new QLabel(heading, this);
  label_heading->setObjectName("label_heading");
  label_heading->setWordWrap(true);
  QFont big = label_heading->font();
  big.setBold(true);
  label_heading->setFont(big);

  chart = new space_chart;
  chart->setObjectName("chart");
  // The chart gets the same rows_ pointers as the grid below, which keeps the two views' row
  // numbers in step.
  chart->set_rows(rows_);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("scroll_chart");
  scroll->setWidget(chart);
  scroll->setWidgetResizable(true);

  grid_space = new QTreeWidget(this);
  grid_space->setObjectName("grid_space");
  grid_space->setRootIsDecorated(false);
  grid_space->setHeaderLabels({tr("Folder"), tr("Size"), tr("Deleted"), tr("Duplicates"), tr("Attachments"),
                               tr("Kept originals"), tr("Index")});
  grid_space->setToolTip(
      tr("Deleted: what Compact frees. Duplicates: what Remove duplicates and then Compact free. Attachments: all "
         "attachments of live mail. Kept originals: what deleting them under File > Kept originals frees. Index: the "
         ".msf and .mozmsgs files."));
  for (const space_folder* f : rows_) {
    const space_figures& g = f->figures;
    const std::string path = relative_folder_path(*f->folder);
    // There is one top-level item per rows_ entry, in the same order, so indexOfTopLevelItem gives
    // the index into rows_. A folder with an empty relative path shows its own name instead.
    auto* item = new QTreeWidgetItem(
        grid_space, {q(path.empty() ? f->folder->name : path), size_text(g.file_bytes), size_text(g.deleted_bytes),
                     size_text(g.duplicate_bytes), size_text(g.attachment_bytes), size_text(g.kept_bytes),
                     size_text(g.index_bytes + g.search_bytes)});
    for (int c = COL_SIZE; c <= COL_INDEX; ++c) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int c = 0; c <= COL_INDEX; ++c) grid_space->resizeColumnToContents(c);

  const space_figures& t = report.total;
  label_total = new QLabel(this);
  label_total->setObjectName("label_total");
  label_total->setWordWrap(true);
  // The attachment figure in the total uses band_frees[1], the band the combo box starts on.
  label_total->setText(tr("In all: %1 in %2 folder files; Compact frees %3, Remove duplicates %4, "
                          "attachments of 1 Mb and more %5, kept originals %6, index and search data %7.")
                           .arg(size_text(t.file_bytes))
                           .arg(rows_.size())
                           .arg(size_text(t.deleted_bytes), size_text(t.duplicate_bytes), size_text(t.band_frees[1]),
                                size_text(t.kept_bytes), size_text(t.index_bytes + t.search_bytes)));

  button_compact = new QPushButton(this);
  button_compact->setObjectName("button_compact");
  connect(button_compact, &QPushButton::clicked, this, [this] { choose(operation_id::compact); });
  button_dedupe = new QPushButton(this);
  button_dedupe->setObjectName("button_dedupe");
  connect(button_dedupe, &QPushButton::clicked, this, [this] { choose(operation_id::dedupe); });
  cb_band = new QComboBox(this);
  cb_band->setObjectName("cb_band");
  // There is one entry per element of space_bands, so the combo index is also an index into
  // space_bands and band_frees.
  for (std::size_t b = 0; b < space_bands.size(); ++b)
    cb_band->addItem(tr("of %1 and more").arg(size_text(space_bands[b])));
  cb_band->setCurrentIndex(1);
  button_strip = new QPushButton(this);
  button_strip->setObjectName("button_strip");
  connect(button_strip, &QPushButton::clicked, this, [this] { choose(operation_id::strip_attachments); });
  // A new band only relabels the buttons for the current folder; the folder itself stays.
  connect(cb_band, &QComboBox::currentIndexChanged, this, [this] { show_row(current_row()); });
  button_close = new QPushButton(tr("&Close"), this);
  button_close->setObjectName("button_close");
  button_close->setDefault(true);
  connect(button_close, &QPushButton::clicked, this, &QDialog::reject);

  // The picture and the grid show the same folder.
  connect(chart, &space_chart::row_chosen, this, [this](int row) {
    // Setting the grid's item fires currentItemChanged below, which sets the chart's row again and
    // calls show_row a second time with the same row.
    grid_space->setCurrentItem(grid_space->topLevelItem(row));
    show_row(row);
  });
  connect(grid_space, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const int row = grid_space->indexOfTopLevelItem(item);
    chart->set_current_row(row);
    show_row(row);
  });
  connect(chart, &space_chart::segment_chosen, this, [this](int, int segment) {
    switch (segment) {
      case space_chart::deleted:
        choose(operation_id::compact);
        break;
      case space_chart::duplicates:
        choose(operation_id::dedupe);
        break;
      case space_chart::attachments: {
        // The largest band that still frees something: the fewest
        // attachments for the space.
        const space_figures& g = rows_[static_cast<std::size_t>(current_row())]->figures;
        // The highest band index with anything to free wins, or band 0 when none frees anything;
        // for example, band_frees {5, 3, 0, ...} picks band 1.
        int band = 0;
        for (std::size_t b = 0; b < space_bands.size(); ++b)
          if (g.band_frees[b] > 0) band = static_cast<int>(b);
        cb_band->setCurrentIndex(band);
        choose(operation_id::strip_attachments);
        break;
      }
      default:
        break;
    }
  });

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(scroll);
  splitter->addWidget(grid_space);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);

  auto* actions = new QHBoxLayout;
  actions->addWidget(button_compact);
  actions->addWidget(button_dedupe);
  actions->addWidget(button_strip);
  actions->addWidget(cb_band);
  actions->addStretch(1);
  actions->addWidget(button_close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_heading);
  layout->addWidget(splitter, 1);
  layout->addWidget(label_total);
  layout->addLayout(actions);

  const QFontMetrics fm = fontMetrics();
  // The size is set in font units, 150 average characters by 32 lines, so the window scales with
  // the font.
  resize(fm.averageCharWidth() * 150, fm.height() * 32);
  // The show_row call that follows also covers an empty list, where every figure is zero and all
  // three action buttons stay disabled.
  if (!rows_.empty()) grid_space->setCurrentItem(grid_space->topLevelItem(0));
  show_row(current_row());
}

int space_window::current_row() const { return chart->current_row(); }

void space_window::show_row(int row) {
  // Any row out of range, such as when no folder is shown, gives zero figures instead of an index
  // into rows_.
  const bool any = row >= 0 && row < static_cast<int>(rows_.size());
  const space_figures g = any ? rows_[static_cast<std::size_t>(row)]->figures : space_figures{};
  // currentIndex() is -1 while the combo box has no current entry, so it is clamped to band 0.
  const int band = std::max(0, cb_band->currentIndex());
  button_compact->setText(tr("&Compact: frees %1").arg(size_text(g.deleted_bytes)));
  button_dedupe->setText(tr("Remove d&uplicates: frees %1").arg(size_text(g.duplicate_bytes)));
  button_strip->setText(tr("Remove &attachments: frees %1").arg(size_text(g.band_frees[band])));
  button_compact->setEnabled(g.deleted_bytes > 0);
  button_dedupe->setEnabled(g.duplicate_bytes > 0);
  button_strip->setEnabled(g.band_frees[band] > 0);
}

void space_window::choose(operation_id id) {
  const int row = current_row();
  // With no current folder, nothing is recorded and the dialog stays open.
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  choice c;
  c.folder = rows_[static_cast<std::size_t>(row)]->folder;
  c.operation = id;
  // Only Remove attachments carries a minimum size; the other operations leave min_size as choice
  // sets it by default.
  if (id == operation_id::strip_attachments)
    c.min_size = space_bands[static_cast<std::size_t>(cb_band->currentIndex())];
  chosen_ = c;
  // accept() ends the dialog as accepted, with chosen_ already holding the choice.
  accept();
}

}  // namespace quorvane
