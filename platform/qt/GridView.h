#pragma once
// The data grid as a QTableView: cells read on demand from the data set, the model's gestures
// for every click and key, an in-place editor and the ellipsis button drawn over the cell.

#include <QAbstractTableModel>
#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

#include <functional>

#include "platform/DBGrids.h"

namespace vcl::qt {

// Runs a user gesture through the dispatcher and brings the widgets back in line with the model.
using GestureRunner = std::function<void(const std::function<void()>&)>;

class DataSetModel : public QAbstractTableModel {
 public:
  explicit DataSetModel(TDBGrid& grid, QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The field shown in a column (the grid's columns, or every field when it declares none).
  TField* FieldOf(int column) const;
  // Re-reads the data set: a reset when its shape changed, else a repaint of every cell.
  void Refresh();
  void Detach();

 private:
  TDBGrid& grid_;
  bool dead_ = false;
  int rows_ = 0;
  int columns_ = 0;
};

class GridView : public QTableView {
 public:
  // `busy` tells when a blocking call is under way: gestures queued by clicks wait for its end.
  GridView(TDBGrid& grid, GestureRunner runner, std::function<bool()> busy, QWidget* parent = nullptr);
  TDBGrid& Grid() const { return grid_; }
  DataSetModel& Model() const { return *model_; }
  // Brings rows, columns, selection, editor and button in line with the model.
  void Sync();
  // The widget that should hold the Qt focus for the grid (the editor while it is open).
  QWidget* FocusTarget();
  QLineEdit* Editor() const { return editor_; }
  QToolButton* EllipsisButton() const { return button_; }
  // The grid is being destroyed: the view stays (until deleted later) but never touches it.
  void Detach();
  bool Detached() const { return dead_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void post(std::function<void()> gesture);
  void sync_columns();
  // Column widths on screen: at least the designed width and what the title, the cells and the
  // open editor need; the widest column takes the room left, so the grid follows its window.
  void fit_columns();
  int needed_width(int column) const;
  void sync_selection();
  void sync_editor();
  QModelIndex current_model_index() const;

  TDBGrid& grid_;
  GestureRunner run_;
  std::function<bool()> busy_;
  DataSetModel* model_;
  QLineEdit* editor_;
  QToolButton* button_;
  bool syncing_ = false;
  bool dead_ = false;
};

// Paints a cell through the grid's OnDrawColumnCell on a canvas over the painter.
class OwnerDrawDelegate : public QStyledItemDelegate {
 public:
  OwnerDrawDelegate(TDBGrid& grid, GridView& view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 private:
  TDBGrid& grid_;
  GridView& view_;
};

}  // namespace vcl::qt
