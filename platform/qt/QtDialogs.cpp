/*
 * Builds the modal dialogs on the stack, runs each in a nested event loop and turns what the user
 * did into plain values. The Run functions follow one path: build the widgets from the request,
 * exec, hand activation back through ReturnFocus, then read the answer while the dialog's widgets
 * still exist. The pick list also puts a filtering proxy between its rows and the view, so a
 * picked row has to be mapped back before it is returned. The busy overlay stands apart: it is a
 * child widget that follows its parent's size and paints itself before the caller blocks.
 */
#include "platform/qt/QtDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/TDataSet.h"
#include "platform/TField.h"

namespace vcl::qt {

namespace {

struct ButtonKind {
  TMsgDlgButtons flag;
  const char* text;
  TModalResult result;
  QMessageBox::ButtonRole role;
};

// The order matters: RunMessageBox adds the buttons in this order and makes the first one the
// default. For mbNo and mbYes together the default is "Sim", however the caller combined the
// flags.
constexpr ButtonKind kButtons[] = {
    {mbYes, "Sim", TModalResult::mrYes, QMessageBox::YesRole},
    {mbNo, "Não", TModalResult::mrNo, QMessageBox::NoRole},
    {mbOK, "OK", TModalResult::mrOk, QMessageBox::AcceptRole},
    {mbCancel, "Cancelar", TModalResult::mrCancel, QMessageBox::RejectRole},
    {mbAbort, "Anular", TModalResult::mrAbort, QMessageBox::DestructiveRole},
    {mbRetry, "Repetir", TModalResult::mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, "Ignorar", TModalResult::mrIgnore, QMessageBox::ActionRole},
};

// Folded text for matching: case and the accents of the Latin letters ignored.
QString fold(const QString& text) {
  // The two strings are parallel: the letter at an index in the first is replaced by the one at
  // that index in the second, so they must keep equal length. Only lower-case letters are listed,
  // because the text is lowered first: "Ação" becomes "ação", then "acao".
  static const QString from = QString::fromUtf8("áàâãäéèêëíìîïóòôõöúùûüçñ");
  static const QString to = QStringLiteral("aaaaaeeeeiiiiooooouuuucn");
  QString out = text.toLower();
  for (QChar& c : out) {
    const qsizetype i = from.indexOf(c);
    if (i >= 0) c = to[i];
  }
  return out;
}

// Keeps the rows in which at least one column contains the needle. Needle and cells both go
// through fold, so "acao" finds "Ação".
class FoldFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetNeedle(const QString& needle) {
    // Folded once here, while the cells are folded at each test. Trimming makes a needle of blanks
    // empty, which lets every row through.
    needle_ = fold(needle.trimmed());
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (needle_.isEmpty()) return true;
    for (int c = 0; c < sourceModel()->columnCount(parent); ++c) {
      const QString cell = sourceModel()->index(row, c, parent).data().toString();
      if (fold(cell).contains(needle_)) return true;
    }
    return false;
  }

 private:
  QString needle_;
};

// Arrow keys and Enter typed in the filter box act on the list below it.
class FilterKeys : public QObject {
 public:
  FilterKeys(QTableView& view, QDialog& dialog) : QObject(&dialog), view_(view), dialog_(dialog) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Down:
      case Qt::Key_Up:
      case Qt::Key_PageDown:
      case Qt::Key_PageUp: {
        // The view handles the key synchronously while the focus stays in the filter box, so
        // typing can go on. Returning true keeps the line edit from handling the same key as well.
        QApplication::sendEvent(&view_, key);
        return true;
      }
      case Qt::Key_Return:
      case Qt::Key_Enter:
        dialog_.accept();
        return true;
      // Everything else, Escape included, takes its normal way through the line edit and the
      // dialog.
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  QTableView& view_;
  QDialog& dialog_;
};

}  // namespace

QString MessageBoxTitle(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtError: return QStringLiteral("Erro");
    case TMsgDlgType::mtWarning: return QStringLiteral("Aviso");
    case TMsgDlgType::mtInformation: return QString::fromUtf8("Informação");
    case TMsgDlgType::mtConfirmation: return QString::fromUtf8("Confirmação");
    default: return QApplication::applicationDisplayName();
  }
}

// Does nothing without an opener, when its window is hidden, or when that window is already
// active. Call it after exec has returned, as the dialog is the active window until then.
void ReturnFocus(QWidget* opener) {
  QWidget* window = opener ? opener->window() : nullptr;
  if (window == nullptr || !window->isVisible() || QApplication::activeWindow() == window) return;
  window->activateWindow();
}

int RunMessageBox(QWidget* parent, const TMessageBoxRequest& request) {
  QMessageBox box(parent);
  box.setAttribute(Qt::WA_KeyboardFocusChange);
  box.setWindowTitle(MessageBoxTitle(request.Type));
  box.setText(QString::fromStdString(request.Text));
  // Keeps markup characters in the message literal; Qt's automatic detection could otherwise
  // render such text as rich text.
  box.setTextFormat(Qt::PlainText);
  switch (request.Type) {
    case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  // An empty set becomes OK, because the default button and the fallback result are both taken
  // from the front of the list.
  const TMsgDlgButtons buttons = request.Buttons == 0 ? mbOK : request.Buttons;
  std::vector<std::pair<QAbstractButton*, TModalResult>> added;
  for (const ButtonKind& button : kButtons) {
    if (!(buttons & button.flag)) continue;
    QPushButton* b = box.addButton(QString::fromUtf8(button.text), button.role);
    b->setObjectName(QString::fromUtf8(button.text));
    added.emplace_back(b, button.result);
  }
  box.setDefaultButton(static_cast<QPushButton*>(added.front().first));
  // Escape answers Cancel, else No, else the only button there is.
  QAbstractButton* escape = nullptr;
  for (const auto& [b, r] : added) {
    if (r == TModalResult::mrCancel) escape = b;
  }
  // With Yes, No and Cancel, Escape gives Cancel; with Yes and No it gives No; with OK alone it
  // gives OK. For Abort, Retry and Ignore no escape button is set here.
  if (!escape) {
    for (const auto& [b, r] : added) {
      if (r == TModalResult::mrNo) escape = b;
    }
  }
  if (!escape && added.size() == 1) escape = added.front().first;
  if (escape) box.setEscapeButton(escape);
  box.exec();
  ReturnFocus(parent);
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [b, r] : added) {
    if (b == clicked) return static_cast<int>(r);
  }
  // Reached when the clicked button is none of those added. With Abort, Retry and Ignore there is
  // no escape button, so the result is that of the first one, mrAbort.
  return static_cast<int>(escape ? TModalResult::mrCancel : added.front().second);
}

// Returns record numbers of the data set in ascending order, not positions in the filtered view.
// No value means an absent or inactive data set, a cancelled dialog or nothing picked, so a
// returned vector is never empty.
std::optional<std::vector<int>> RunPickList(QWidget* parent, const TPickListRequest& request) {
  TDataSet* ds = request.DataSet;
  if (!ds || !ds->Active()) return std::nullopt;
  // CustomizeWindowHint turns the default decorations off, leaving just the title and the close
  // button that are named here.
  QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog.setObjectName("PickList");
  dialog.setAttribute(Qt::WA_KeyboardFocusChange);
  dialog.setWindowTitle(QString::fromStdString(request.Title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* filter = new QLineEdit(&dialog);
  filter->setObjectName("filter");
  filter->setPlaceholderText(QStringLiteral("Digite para filtrar"));
  filter->setClearButtonEnabled(true);
  layout->addWidget(filter);

  std::vector<int> field_indexes;
  auto* source = new QStandardItemModel(&dialog);
  QStringList headers;
  for (const std::string& name : request.FieldNames) {
    TField* f = ds->FindField(name);
    // Unknown fields are skipped in both lists, so column c, its header and field_indexes[c] keep
    // belonging together.
    if (!f) continue;
    field_indexes.push_back(f->Index());
    headers << QString::fromStdString(f->DisplayLabel());
  }
  source->setColumnCount(static_cast<int>(field_indexes.size()));
  source->setHorizontalHeaderLabels(headers);
  const int rows = ds->RecordCount();
  source->setRowCount(rows);
  // The rows are copied once, before the dialog opens, in record order. That makes a source model
  // row equal to its record number, which the mapping at the end relies on.
  for (int r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < field_indexes.size(); ++c) {
      auto* item = new QStandardItem(QString::fromStdString(ds->DisplayTextAt(r, field_indexes[c])));
      item->setData(r, Qt::UserRole);
      item->setEditable(false);
      source->setItem(r, static_cast<int>(c), item);
    }
  }
  auto* proxy = new FoldFilter(&dialog);
  proxy->setSourceModel(source);

  auto* view = new QTableView(&dialog);
  view->setObjectName("rows");
  view->setModel(proxy);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(request.Multiple ? QAbstractItemView::ExtendedSelection
                                          : QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setStretchLastSection(true);
  view->resizeColumnsToContents();
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(view, &QTableView::doubleClicked, &dialog, &QDialog::accept);
  auto select_first = [view, proxy] {
    // A selection that is still there is left alone. Otherwise the first visible row is selected,
    // so typing a filter and pressing Enter picks the top match.
    if (proxy->rowCount() > 0 && !view->selectionModel()->hasSelection()) {
      view->selectionModel()->setCurrentIndex(
          proxy->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  };
  QObject::connect(filter, &QLineEdit::textChanged, &dialog, [proxy, select_first](const QString& t) {
    // The filter has to change first, so that select_first sees the rows that remain.
    proxy->SetNeedle(t);
    select_first();
  });
  // The dialog owns both the filter object and the view, so the view reference stays valid for as
  // long as keys can arrive.
  filter->installEventFilter(new FilterKeys(*view, dialog));
  select_first();
  // The width follows the columns as sized to their contents above: a header length of 500 gives
  // 540, one of 300 gives the minimum of 420.
  dialog.resize(std::max(420, view->horizontalHeader()->length() + 40), 360);
  filter->setFocus();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  ReturnFocus(parent);
  if (!accepted) return std::nullopt;

  std::vector<int> picked;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
    // If the filter leaves source rows 2 and 7, the view numbers them 0 and 1; mapping gives 2 and
    // 7 back. Selected rows come in no guaranteed order, hence the sort below.
    picked.push_back(proxy->mapToSource(index).row());
  }
  // Covers a current row that is not selected, as after deselecting it with Ctrl and a click in a
  // multiple-choice list.
  if (picked.empty() && view->currentIndex().isValid()) {
    picked.push_back(proxy->mapToSource(view->currentIndex()).row());
  }
  if (picked.empty()) return std::nullopt;
  std::sort(picked.begin(), picked.end());
  return picked;
}

// Returns the chosen field's name and the text as typed, which may be empty. Cancelling, or a
// request without fields, gives no value.
std::optional<TFindAnswer> RunFind(QWidget* parent, const TFindRequest& request) {
  QDialog dialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  dialog.setObjectName("Find");
  dialog.setAttribute(Qt::WA_KeyboardFocusChange);
  dialog.setWindowTitle(request.Title.empty() ? QStringLiteral("Procurar")
                                              : QString::fromStdString(request.Title));
  auto* form = new QFormLayout(&dialog);
  auto* field = new QComboBox(&dialog);
  field->setObjectName("field");
  for (std::size_t i = 0; i < request.FieldNames.size(); ++i) {
    // A missing or empty label falls back to the field name, so the label list may be shorter than
    // the name list. The name travels as item data, because the answer must carry it and not the
    // caption.
    const std::string& label = i < request.FieldLabels.size() && !request.FieldLabels[i].empty()
                                   ? request.FieldLabels[i]
                                   : request.FieldNames[i];
    field->addItem(QString::fromStdString(label), QString::fromStdString(request.FieldNames[i]));
  }
  auto* text = new QLineEdit(&dialog);
  text->setObjectName("text");
  form->addRow(QStringLiteral("Campo:"), field);
  form->addRow(QStringLiteral("Procurar por:"), text);
  auto* buttons = new QDialogButtonBox(&dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  text->setFocus();
  const bool accepted = dialog.exec() == QDialog::Accepted;
  ReturnFocus(parent);
  if (!accepted || field->currentIndex() < 0) return std::nullopt;
  return TFindAnswer{field->currentData().toString().toStdString(), text->text().toStdString()};
}

BusyOverlay::BusyOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName("BusyOverlay");
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setFocusPolicy(Qt::NoFocus);
  // Watching the parent lets eventFilter keep the overlay at its full size.
  if (parent) parent->installEventFilter(this);
  // An explicit hide keeps the overlay from appearing together with its parent; ShowNow is what
  // reveals it.
  hide();
}

void BusyOverlay::ShowNow() {
  if (parentWidget()) setGeometry(parentWidget()->rect());
  show();
  raise();
  repaint();
  // Lets pending window system events through so that the painted layer reaches the screen. User
  // input stays queued, but other events, such as timers, can run inside this call.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool BusyOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
  }
  // The base call returns false, so the parent still gets its own resize event.
  return QWidget::eventFilter(watched, event);
}

void BusyOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), QColor(0, 0, 0, 70));
  const QString text = QStringLiteral("Processando, aguarde...");
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  // Measured after the bold font is set, as bold text is wider. The 80 extra pixels are 50 on the
  // left for the hourglass and 30 on the right.
  const int w = p.fontMetrics().horizontalAdvance(text) + 80;
  const int h = 64;
  const QRect box(width() / 2 - w / 2, height() / 2 - h / 2, w, h);
  p.setPen(QColor(0x80, 0x80, 0x80));
  p.setBrush(palette().color(QPalette::Window));
  p.drawRoundedRect(box, 8, 8);
  // A small hourglass beside the text.
  const QRectF glass(box.left() + 18, box.top() + 18, 18, 28);
  p.setPen(QPen(QColor(0x40, 0x40, 0x40), 2));
  p.setBrush(QColor(0xe8, 0xc0, 0x60));
  QPolygonF shape;
  // The centre point appears twice, so the outline crosses itself there and forms two triangles
  // that meet at their tips.
  shape << glass.topLeft() << glass.topRight() << QPointF(glass.center().x(), glass.center().y())
        << glass.bottomRight() << glass.bottomLeft() << QPointF(glass.center().x(), glass.center().y());
  p.drawPolygon(shape);
  p.setPen(palette().color(QPalette::WindowText));
  p.drawText(box.adjusted(50, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

}  // namespace vcl::qt
