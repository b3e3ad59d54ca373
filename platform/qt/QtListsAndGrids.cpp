// Lists and grids: combo boxes (items, choice, their own arrow and F4 keys) and the data grid,
// whose view (GridView.cpp) reads the data set and sends the model its gestures.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>

#include "platform/DBGrids.h"
#include "platform/StdCtrls.h"
#include "platform/qt/GridView.h"
#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

class ComboKind : public EntryFieldKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* combo = new QComboBox(parent);
    combo->setFocusPolicy(Qt::TabFocus);
    combo->setInsertPolicy(QComboBox::NoInsert);
    auto* model = static_cast<TComboBox*>(b.control);
    QObject::connect(combo, &QComboBox::activated, &r, [&r, model](int index) {
      if (!r.syncing) r.RunOn(model, [model, index] { model->Select(index); }, TProp::ItemIndex);
    });
    return combo;
  }

  void Apply(Renderer& r, Binding& b, TProp prop) const override {
    auto* combo = static_cast<QComboBox*>(b.widget.data());
    auto& model = static_cast<TComboBox&>(*b.control);
    const SyncScope sync(r.syncing);
    if (prop == TProp::Style) {
      combo->setEditable(model.Style() != TComboBoxStyle::csDropDownList);
      if (combo->lineEdit()) {
        r.Own(combo->lineEdit(), model);
        combo->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
      }
    }
    if (prop == TProp::Items || prop == TProp::Style) {
      combo->clear();
      for (const std::string& item : model.Items()) combo->addItem(Q(item));
    }
    if (prop == TProp::Items || prop == TProp::ItemIndex || prop == TProp::Style || prop == TProp::Text) {
      combo->setCurrentIndex(model.ItemIndex());
      if (combo->isEditable() && combo->lineEdit()) combo->lineEdit()->setText(Q(model.Text()));
    }
  }

  // Arrows choose the next or previous entry, F4 (or Alt+Down) opens the list.
  bool UntakenKey(Renderer& r, TWinControl& c, Word vk, TShiftState shift) const override {
    auto* combo = &static_cast<TComboBox&>(c);
    if ((vk == VK_DOWN && !(shift & ssAlt)) || vk == VK_UP) {
      const int next = combo->ItemIndex() + (vk == VK_DOWN ? 1 : -1);
      if (next >= 0 && next < static_cast<int>(combo->Items().size())) {
        r.Run([combo, next] { combo->Select(next); });
      }
      return true;
    }
    if (vk == VK_F1 + 3 || (vk == VK_DOWN && (shift & ssAlt))) {
      if (auto* box = r.WidgetAs<QComboBox>(combo)) box->showPopup();
      return true;
    }
    return false;
  }

  // A press opens the list of a combo box that takes no typing.
  void FollowPress(Binding& b, const QPoint& /*pos*/) const override {
    if (auto* combo = qobject_cast<QComboBox*>(b.widget.data()); combo && !combo->isEditable()) combo->showPopup();
  }
};

class GridKind : public ControlKind {
 public:
  QWidget* Create(Renderer& r, Binding& b, QWidget* parent) const override {
    auto* view = new GridView(
        static_cast<TDBGrid&>(*b.control), [&r](const std::function<void()>& g) { r.Run(g); },
        [&r] { return r.busy_depth > 0; }, parent);
    r.Own(view->viewport(), *b.control);
    r.Own(view->Editor(), *b.control);
    r.Own(view->horizontalHeader(), *b.control);
    return view;
  }

  // Every property the view shows is read again from the grid and its data set.
  void Apply(Renderer& r, Binding& b, TProp /*prop*/) const override {
    view(b).Sync();
    TControl& c = *b.control;
    if (&c == (c.Form() ? c.Form()->ActiveControl() : nullptr)) {
      if (TCustomForm* f = c.Form(); f == Application().ActiveForm()) r.SyncFocus(*f);
    }
  }

  // The view keeps its own palette (selection colours), see GridView.
  void ApplyColor(Binding& b) const override { view(b).Sync(); }
  QWidget* FocusWidget(const Binding& b) const override { return view(b).FocusTarget(); }
  void Detach(Binding& b) const override { view(b).Detach(); }

 private:
  static GridView& view(const Binding& b) { return *static_cast<GridView*>(b.widget.data()); }
};

}  // namespace

const ControlKind* ListOrGridKindOf(const TControl& c) {
  static const ComboKind combo;
  static const GridKind grid;
  if (dynamic_cast<const TDBGrid*>(&c)) return &grid;
  if (dynamic_cast<const TComboBox*>(&c)) return &combo;
  return nullptr;
}

}  // namespace vcl::qt
