#include "platform/qt/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include "platform/Menus.h"
#include "platform/TDataSet.h"
#include "platform/TField.h"
#include "platform/TextFold.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Palette.h"
#include "platform/qt/QtCanvas.h"

namespace vcl::qt {

namespace {

Qt::Alignment ToQtAlignment(TAlignment a) {
  switch (a) {
    case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case TAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

DataSetModel::DataSetModel(TDBGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid) {}

// Empties the model inside a reset so that attached views drop the indexes they hold. From then on
// dead_ keeps both counts at zero and stops Refresh from filling them again.
void DataSetModel::Detach() {
  beginResetModel();
  dead_ = true;
  rows_ = 0;
  columns_ = 0;
  endResetModel();
}

// Returns the count cached by Refresh, not the live RecordCount: Qt needs a change of row count to
// be announced, and a number that moved between resets would leave the view with stale indexes. A
// valid parent gives 0 because table cells have no children.
int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || dead_) return 0;
  return rows_;
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid() || dead_) return 0;
  return columns_;
}

// Declared grid columns take precedence; without them the column number is used directly as a
// field index. With three declared columns, column 3 gives nullptr even if the data set has more
// fields, so callers must check the result.
TField* DataSetModel::FieldOf(int column) const {
  if (column < 0 || dead_) return nullptr;
  if (grid_.ColumnCount() > 0) {
    return column < grid_.ColumnCount() ? grid_.Columns(column).Field() : nullptr;
  }
  TDataSet* ds = grid_.DataSet();
  if (!ds || !ds->Active() || column >= ds->FieldCount()) return nullptr;
  return &ds->Fields(column);
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  TField* field = FieldOf(index.column());
  TDataSet* ds = grid_.DataSet();
  // The data set may have shrunk or closed since the last Refresh, so the row is checked against
  // the live count, not rows_. A negative field index is refused because it is about to be used to
  // address the cell text.
  if (!field || !ds || !ds->Active() || index.row() >= ds->RecordCount() || field->Index() < 0) {
    return {};
  }
  if (role == Qt::DisplayRole) {
    // Qt calls this while painting, and an exception must not travel through its event code; a
    // value that cannot be formatted shows as a blank cell.
    try {
      return QString::fromStdString(ds->DisplayTextAt(index.row(), field->Index()));
    } catch (const std::exception&) {
      return {};
    }
  }
  if (role == Qt::TextAlignmentRole) {
    const TAlignment a = grid_.ColumnCount() > 0 ? grid_.Columns(index.column()).Alignment()
                                                 : field->Alignment();
    return QVariant::fromValue(ToQtAlignment(a));
  }
  return {};
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    // The indicator column marks the current record, and how it is being changed.
    TDataSet* ds = grid_.DataSet();
    if (role != Qt::DisplayRole || dead_ || !ds || !ds->Active() || section != ds->RecNo() - 1) return {};
    switch (ds->State()) {
      case TDataSetState::dsEdit: return QString::fromUtf8("\u270E");
      case TDataSetState::dsInsert: return QString::fromUtf8("\u2731");
      default: return QString::fromUtf8("\u25B8");
    }
  }
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  if (role == Qt::DisplayRole) {
    if (grid_.ColumnCount() > 0) {
      const TColumn& c = grid_.Columns(section);
      if (!c.Title().Caption.empty()) return FontText(c.Title().Font, c.Title().Caption);
    }
    if (TField* f = FieldOf(section)) return QString::fromStdString(f->DisplayLabel());
    return {};
  }
  if (role == Qt::FontRole && grid_.ColumnCount() > 0 && !(grid_.Columns(section).Title().Font == TFont{})) {
    return ToQFont(grid_.Columns(section).Title().Font, QApplication::font());
  }
  if (role == Qt::TextAlignmentRole && grid_.ColumnCount() > 0) {
    return QVariant::fromValue(ToQtAlignment(grid_.Columns(section).Title().Alignment));
  }
  return {};
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Compares the live shape with the cached one. Going from 10 rows to 11 causes a full reset, which
// also clears the view's selection, so Sync has to restore it afterwards. With equal counts only
// change signals are sent, and selection and scroll position survive.
void DataSetModel::Refresh() {
  if (dead_) return;
  TDataSet* ds = grid_.DataSet();
  const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
  const int columns = grid_.ColumnCount() > 0 ? grid_.ColumnCount()
                      : ds && ds->Active()     ? ds->FieldCount()
                                               : 0;
  if (rows != rows_ || columns != columns_) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
    return;
  }
  // An empty table has no index (0, 0) to report, hence the guard on both counts.
  if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
  emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columns_ - 1));
  if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

GridView::GridView(TDBGrid& grid, GestureRunner runner, std::function<bool()> busy, QWidget* parent)
    : QTableView(parent), grid_(grid), run_(std::move(runner)), busy_(std::move(busy)),
      model_(new DataSetModel(grid, this)), editor_(new QLineEdit(viewport())),
      button_(new QToolButton(viewport())) {
  setModel(model_);
  setItemDelegate(new OwnerDrawDelegate(grid_, *this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(false);
  setFocusPolicy(Qt::TabFocus);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  verticalHeader()->setMinimumWidth(12);
  horizontalHeader()->setHighlightSections(false);
  // Columns as narrow as the model sets them (a mark column of 20 pixels), not Qt's minimum.
  horizontalHeader()->setMinimumSectionSize(4);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The indicator column, as the VCL draws it (see DataSetModel::headerData).
  verticalHeader()->setFixedWidth(14);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (dead_) return;
    run_([this, section] { grid_.TitleClick(section); });
  });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int section, int, int size) {
            if (syncing_ || dead_ || section >= grid_.ColumnCount()) return;
            syncing_ = true;
            grid_.Columns(section).SetWidth(size);
            syncing_ = false;
          });

  editor_->hide();
  editor_->setFrame(false);
  editor_->setFocusPolicy(Qt::NoFocus);
  editor_->setContextMenuPolicy(Qt::NoContextMenu);
  button_->hide();
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setIcon(IconFor("ellipsis", {}));
  // The ellipsis opens the column's search; the grid's search key does it from the cell.
  button_->setToolTip(QStringLiteral("Pesquisar (%1)").arg(QString::fromStdString(ShortCutToText(ShortCut(kSearchKey, 0)))));
  connect(button_, &QToolButton::clicked, this, [this] {
    if (dead_) return;
    run_([this] {
      if (!grid_.Focused()) grid_.SetFocus();
      if (grid_.Focused()) grid_.ClickEditButton();
    });
  });
}

// Maps the grid's current record and column to a model index, turning the 1-based RecNo into a
// 0-based row. A column outside the model falls back to 0. The result is invalid when there is no
// active data set or it has no records, and callers must handle that.
QModelIndex GridView::current_model_index() const {
  if (dead_) return {};
  TDataSet* ds = grid_.DataSet();
  if (!ds || !ds->Active() || ds->RecordCount() == 0) return {};
  const int row = ds->RecNo() - 1;
  int col = grid_.SelectedIndex();
  if (col < 0 || col >= model_->columnCount()) col = 0;
  return model_->index(row, col);
}

void GridView::sync_columns() {
  const TDBGridOptions o = grid_.Options();
  horizontalHeader()->setVisible((o & dgTitles) != 0);
  verticalHeader()->setVisible((o & dgIndicator) != 0);
  horizontalHeader()->setSectionResizeMode((o & dgColumnResize) ? QHeaderView::Interactive
                                                                : QHeaderView::Fixed);
  setShowGrid((o & (dgColLines | dgRowLines)) != 0);
  setSelectionBehavior((o & dgRowSelect) ? QAbstractItemView::SelectRows
                                         : QAbstractItemView::SelectItems);
  setFrameShape(grid_.BorderNone() ? QFrame::NoFrame : QFrame::StyledPanel);
  if (grid_.ColumnCount() > 0) {
    for (int i = 0; i < grid_.ColumnCount() && i < model_->columnCount(); ++i) {
      const TColumn& c = grid_.Columns(i);
      setColumnHidden(i, !c.Visible() || (c.Field() && !c.Field()->Visible()));
    }
    fit_columns();
  } else {
    for (int i = 0; i < model_->columnCount(); ++i) {
      TField* f = model_->FieldOf(i);
      setColumnHidden(i, f && !f->Visible());
    }
  }
  // The selection stays visible while the grid has no focus when the grid asks for it.
  QPalette p = palette();
  const QColor base = ToQColor(grid_.Color(), p);
  p.setColor(QPalette::Base, base);
  if (o & dgAlwaysShowSelection) {
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
  } else {
    p.setColor(QPalette::Inactive, QPalette::Highlight, base);
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Text));
  }
  setPalette(p);
}

int GridView::needed_width(int column) const {
  const QFontMetrics fm = fontMetrics();
  // The item view's text margins (as the delegate draws) and a pixel for the grid line.
  const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
  QStyleOptionHeader title;
  title.initFrom(horizontalHeader());
  title.text = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  title.fontMetrics = horizontalHeader()->fontMetrics();
  int needed = style()->sizeFromContents(QStyle::CT_HeaderSection, &title, QSize(), horizontalHeader()).width();
  TDataSet* ds = grid_.DataSet();
  const TField* field = model_->FieldOf(column);
  if (ds && ds->Active() && field && field->Index() >= 0 && model_->rowCount() > 0) {
    // The rows on screen: what is shown must show whole, whatever the size of the data set.
    const int first = std::max(rowAt(0), 0);
    const int below = rowAt(viewport()->height() - 1);
    const int last = std::min(below < 0 ? model_->rowCount() - 1 : below, ds->RecordCount() - 1);
    for (int row = first; row <= last; ++row) {
      try {
        needed = std::max(needed, fm.horizontalAdvance(QString::fromStdString(ds->DisplayTextAt(row, field->Index()))) + margin);
      } catch (const std::exception&) {
        // A value that cannot be shown takes no room.
      }
    }
  }
  if (column == grid_.SelectedIndex() && column < grid_.ColumnCount()) {
    // The open editor (its frame is off) and the ellipsis button beside it share the cell.
    int editor = grid_.EditorMode() ? fm.horizontalAdvance(QString::fromStdString(grid_.EditorText())) + margin : 0;
    if (grid_.Columns(column).ButtonStyle() == TColumnButtonStyle::cbsEllipsis) {
      editor = std::max(editor, fm.horizontalAdvance(QString(field ? std::max(field->Size(), 1) : 1, u'0')) + margin);
      editor += verticalHeader()->defaultSectionSize();
    }
    needed = std::max(needed, editor);
  }
  return needed;
}

void GridView::fit_columns() {
  const int count = std::min(grid_.ColumnCount(), model_->columnCount());
  std::vector<int> widths(static_cast<std::size_t>(count), 0);
  int total = 0;
  int widest = -1;
  for (int i = 0; i < count; ++i) {
    if (isColumnHidden(i)) continue;
    const int w = std::max(grid_.Columns(i).Width(), needed_width(i));
    widths[static_cast<std::size_t>(i)] = w;
    total += w;
    if (widest < 0 || w > widths[static_cast<std::size_t>(widest)]) widest = i;
  }
  const int room = viewport()->width() - total;
  if (widest >= 0 && room > 0) widths[static_cast<std::size_t>(widest)] += room;
  for (int i = 0; i < count; ++i) {
    if (!isColumnHidden(i) && columnWidth(i) != widths[static_cast<std::size_t>(i)]) {
      setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
    }
  }
}

// Moves Qt's selection to the grid's current cell, or to its whole row with dgRowSelect. Nothing
// is set when it is already there, which avoids needless selection signals, but the cell is
// scrolled into view each time.
void GridView::sync_selection() {
  const QModelIndex current = current_model_index();
  if (!current.isValid()) {
    selectionModel()->clearSelection();
    selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    return;
  }
  const auto flags = (grid_.Options() & dgRowSelect)
                         ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                         : QItemSelectionModel::ClearAndSelect;
  if (selectionModel()->currentIndex() != current ||
      !selectionModel()->isSelected(current)) {
    selectionModel()->setCurrentIndex(current, flags);
  }
  scrollTo(current);
}

void GridView::sync_editor() {
  const QModelIndex current = current_model_index();
  const QRect cell = current.isValid() ? visualRect(current) : QRect();
  TDataSet* ds = grid_.DataSet();
  const bool editing_allowed = (grid_.Options() & dgEditing) && !grid_.ReadOnly();
  if (grid_.EditorMode() && cell.isValid()) {
    const QString text = QString::fromStdString(grid_.EditorText());
    if (editor_->text() != text) editor_->setText(text);
    editor_->setAlignment(ToQtAlignment(
        grid_.SelectedIndex() >= 0 && grid_.SelectedIndex() < grid_.ColumnCount()
            ? grid_.Columns(grid_.SelectedIndex()).Alignment()
            : TAlignment::taLeftJustify));
    editor_->setGeometry(cell);
    editor_->show();
    // A masked cell keeps its caret in the slot being typed, not at the end of its blanks.
    const std::u32string typed = Utf8ToUtf32(grid_.EditorText()).substr(0, grid_.EditorCaret());
    editor_->setCursorPosition(static_cast<int>(QString::fromStdU32String(typed).size()));
  } else {
    const bool had_focus = editor_->hasFocus();
    editor_->hide();
    if (had_focus) setFocus(Qt::OtherFocusReason);
  }
  const int col = grid_.SelectedIndex();
  const bool ellipsis = editing_allowed && cell.isValid() && col >= 0 && col < grid_.ColumnCount() &&
                        grid_.Columns(col).ButtonStyle() == TColumnButtonStyle::cbsEllipsis &&
                        ds != nullptr;
  if (ellipsis) {
    const int side = cell.height();
    button_->setGeometry(cell.right() - side + 1, cell.top(), side, side);
    button_->show();
    button_->raise();
    if (editor_->isVisible()) editor_->resize(cell.width() - side, cell.height());
  } else {
    button_->hide();
  }
}

// dead_ is set first, so a resize or scroll handler reached from the model reset returns without
// calling sync_editor.
void GridView::Detach() {
  dead_ = true;
  editor_->hide();
  button_->hide();
  model_->Detach();
}

// The order matters: the model's counts come first, then column widths and visibility, then the
// selection, which may scroll, and last the editor, whose position depends on all of these.
void GridView::Sync() {
  if (syncing_ || dead_) return;
  syncing_ = true;
  model_->Refresh();
  sync_columns();
  sync_selection();
  sync_editor();
  viewport()->update();
  syncing_ = false;
}

QWidget* GridView::FocusTarget() {
  if (editor_->isVisible()) return editor_;
  return this;
}

// Queues a gesture until the current Qt event is finished, then runs it through run_. While busy_
// reports a blocking call it re-posts itself, and a gesture whose view is gone or detached is
// dropped.
void GridView::post(std::function<void()> gesture) {
  const QPointer<GridView> self(this);
  // After the event: the gesture may open a message box.
  QTimer::singleShot(busy_ && busy_() ? 10 : 0, this, [self, gesture] {
    if (!self || self->dead_) return;
    if (self->busy_ && self->busy_()) {
      self->post(gesture);
      return;
    }
    self->run_(gesture);
  });
}

// The base class is not called, so Qt does not move the selection itself: SelectCell changes the
// grid and the view follows on the next Sync. A click outside the cells still asks for focus but
// selects nothing.
void GridView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  event->accept();
  TDBGrid& grid = grid_;
  post([&grid, index] {
    if (!grid.Focused()) grid.SetFocus();
    if (grid.Focused() && index.isValid()) grid.SelectCell(index.row(), index.column());
  });
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  event->accept();
  if (!index.isValid()) return;
  TDBGrid& grid = grid_;
  post([&grid] { grid.DblClick(); });
}

bool GridView::viewportEvent(QEvent* event) {
  // The viewport changes size with the view and when a scroll bar comes or goes.
  if (event->type() == QEvent::Resize && !syncing_ && !dead_) {
    syncing_ = true;
    fit_columns();
    syncing_ = false;
  }
  return QTableView::viewportEvent(event);
}

// A new size can move the current cell, so the overlaid editor and button are placed again. Inside
// Sync this is skipped, as its last step does the same.
void GridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  if (!syncing_ && !dead_) {
    syncing_ = true;
    sync_editor();
    syncing_ = false;
  }
}

void GridView::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  if (!syncing_ && !dead_) {
    syncing_ = true;
    if (dy != 0) fit_columns();
    sync_editor();
    syncing_ = false;
  }
}

OwnerDrawDelegate::OwnerDrawDelegate(TDBGrid& grid, GridView& view)
    : QStyledItemDelegate(&view), grid_(grid), view_(view) {}

void OwnerDrawDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  if (view_.Detached()) return;
  // Without a handler, or in a column the grid does not declare, the standard delegate paints the
  // cell.
  if (!grid_.OnDrawColumnCell || index.column() >= grid_.ColumnCount()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  TDataSet* ds = grid_.DataSet();
  const bool current_row = ds && ds->RecNo() - 1 == index.row();
  const bool current_cell = current_row && grid_.SelectedIndex() == index.column();
  const bool row_select = (grid_.Options() & dgRowSelect) != 0;
  const bool has_focus = view_.hasFocus() || view_.Editor()->hasFocus();
  const bool show_selection = has_focus || (grid_.Options() & dgAlwaysShowSelection);
  TGridDrawState state = 0;
  // With dgRowSelect each cell of the current row is marked selected, while gdFocused goes to the
  // current cell alone.
  if (show_selection && (current_cell || (row_select && current_row))) state |= gdSelected;
  if (has_focus && current_cell) state |= gdFocused;

  painter->save();
  QtCanvas canvas(*painter, option.palette, view_.font());
  const bool selected = (state & gdSelected) != 0;
  // Brush and font are prepared before the handler runs, so a handler that sets neither starts
  // from the colours matching the cell's state.
  canvas.Brush.Color = selected ? clHighlight : grid_.Color();
  canvas.Font = grid_.Font();
  if (selected) canvas.Font.Color = clHighlightText;
  const QRect r = option.rect;
  // TRect gets an exclusive right and bottom: left 10 and width 50 give 60, where QRect::right()
  // would give 59.
  const TRect rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  try {
    grid_.DrawCell(canvas, index.row(), index.column(), rect, state);
  } catch (const std::exception&) {
    // A failing handler must not take the paint down; the cell keeps its default look.
    painter->restore();
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  painter->restore();
}

}  // namespace vcl::qt
