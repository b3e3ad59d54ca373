// Menus: a form's main menu as a menu bar, one action for each item, kept in line with the
// items' captions, shortcuts, enabled and visible states.

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/qt/QtBackendImpl.h"

namespace vcl::qt {

namespace {

// Qt shows what follows the tab in the menu's shortcut column. It is display text only: no key is
// bound to the action here.
QString menu_text(const TMenuItem& item) {
  QString text = Q(item.Caption());
  if (!item.ShortCut().IsNone()) text += u'\t' + Q(ShortCutToText(item.ShortCut()));
  return text;
}

void sync_action(QAction& action, const TMenuItem& item) {
  action.setEnabled(item.Enabled());
  action.setVisible(item.Visible());
}

// The action stands for the item; a click on an item without entries is the item's click.
void register_action(Renderer& r, QAction& action, TMenuItem& item) {
  action.setObjectName(Q(item.Name()));
  sync_action(action, item);
  // The item's address is the key MenuChanged looks up later; registering an item again replaces
  // its old action.
  r.actions[&item] = &action;
  if (!item.Items().empty()) return;
  QObject::connect(&action, &QAction::triggered, &r, [&r, clicked = &item] {
    // The address is looked up before the item is touched, so a click arriving after its entry was
    // dropped does nothing.
    if (r.actions.count(clicked)) r.Run([clicked] { clicked->Click(); });
  });
}

// Submenus are filled by recursion before their own item is registered. An item with entries is
// represented by its submenu's menuAction, so disabling or hiding the item acts on the line that
// opens the submenu.
void add_items(Renderer& r, QMenu& menu, const std::vector<TMenuItem*>& items) {
  for (TMenuItem* item : items) {
    QAction* action = nullptr;
    if (item->IsSeparator()) {
      action = menu.addSeparator();
    } else if (!item->Items().empty()) {
      QMenu* sub = menu.addMenu(Q(item->Caption()));
      add_items(r, *sub, item->Items());
      action = sub->menuAction();
    } else {
      action = menu.addAction(menu_text(*item));
    }
    register_action(r, *action, *item);
  }
}

}  // namespace

// Builds the bar from nothing each time; a form without a menu, or one not bound to a widget, gets
// none.
void Renderer::BuildMenu(TCustomForm& form) {
  Binding* b = Find(&form);
  if (!b || !b->widget) return;
  if (b->menu_bar) {
    for (auto it = actions.begin(); it != actions.end();) {
      if (!it->second || it->second->parent() == nullptr) {
        it = actions.erase(it);
      } else {
        ++it;
      }
    }
    delete b->menu_bar;
  }
  TMainMenu* menu = form.Menu();
  if (!menu) return;
  auto* bar = new QMenuBar(b->widget);
  bar->setObjectName(Q(menu->Name()));
  for (TMenuItem* top : menu->Items()) {
    // A top-level item becomes a menu even when it has no entries; register_action then ties the
    // menu's own action to the item.
    QMenu* m = bar->addMenu(Q(top->Caption()));
    m->setObjectName(Q(top->Name()));
    add_items(*this, *m, top->Items());
    register_action(*this, *m->menuAction(), *top);
  }
  // The cast is unchecked, so the form's widget must already have a QVBoxLayout. Given to the
  // layout, the bar takes its space above the form's contents.
  static_cast<QVBoxLayout*>(b->widget->layout())->setMenuBar(bar);
  b->menu_bar = bar;
}

// An item with a live action is updated in place. An unknown one is traced to its top-level
// ancestor, and the form whose menu holds that ancestor has its whole bar rebuilt.
void Renderer::MenuChanged(TMenuItem& item) {
  const auto it = actions.find(&item);
  if (it == actions.end() || !it->second) {
    // A new entry on a shown form: build that form's menu bar again.
    const TMenuItem* top = &item;
    while (top->Parent()) top = top->Parent();
    for (auto& [c, b] : bindings) {
      // Only forms that already show a bar qualify, so a form's first menu must come through
      // BuildMenu.
      if (!b.IsForm() || !b.menu_bar || b.bound_main) continue;
      auto* form = static_cast<TCustomForm*>(b.control);
      if (!form->Menu()) continue;
      const auto& tops = form->Menu()->Items();
      if (std::find(tops.begin(), tops.end(), top) != tops.end()) {
        BuildMenu(*form);
        return;
      }
    }
    return;
  }
  QAction& action = *it->second;
  // The text is chosen as in add_items: an item without entries shows its shortcut, a submenu only
  // its caption. A separator keeps its text but still follows the item's states below.
  if (item.Items().empty() && !item.IsSeparator()) {
    action.setText(menu_text(item));
  } else if (!item.IsSeparator()) {
    action.setText(Q(item.Caption()));
  }
  sync_action(action, item);
}

// The map serves the menus of all forms, so the sweep walks the whole of it. Entries whose action
// is already gone are dropped too, whichever form they came from.
void Renderer::ForgetActions(const Binding& form) {
  const QMenuBar* bar = form.menu_bar;
  for (auto a = actions.begin(); a != actions.end();) {
    if (!a->second || (bar && a->second->parent() &&
                       (a->second->parent() == bar || bar->isAncestorOf(qobject_cast<QWidget*>(a->second->parent()))))) {
      a = actions.erase(a);
    } else {
      ++a;
    }
  }
}

}  // namespace vcl::qt
