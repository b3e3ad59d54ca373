/*
 * Builds the menu tree, finds entries by shortcut and runs their handlers. Entries are created
 * through their owner and also kept in plain pointer lists, which the shortcut search walks. A
 * hidden or disabled entry blocks everything below it, both in the search and in Click(). Changes
 * to an entry are passed to the backend through changed().
 */
#include "platform/Menus.h"

#include "platform/Backend.h"
#include "platform/Forms.h"

namespace vcl {

namespace {

std::string key_name(Word key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return std::string(1, static_cast<char>(key));
  // Covers 24 function keys: VK_F1 + 4 gives "F5".
  if (key >= VK_F1 && key < VK_F1 + 24) return "F" + std::to_string(key - VK_F1 + 1);
  switch (key) {
    case VK_BACK: return "BkSp";
    case VK_TAB: return "Tab";
    case VK_RETURN: return "Enter";
    case VK_ESCAPE: return "Esc";
    case VK_SPACE: return "Space";
    case VK_PRIOR: return "PgUp";
    case VK_NEXT: return "PgDn";
    case VK_END: return "End";
    case VK_HOME: return "Home";
    case VK_LEFT: return "Left";
    case VK_UP: return "Up";
    case VK_RIGHT: return "Right";
    case VK_DOWN: return "Down";
    case VK_INSERT: return "Ins";
    case VK_DELETE: return "Del";
    default: return "#" + std::to_string(key);
  }
}

TMenuItem* find_in(const std::vector<TMenuItem*>& items, TShortCut s) {
  for (TMenuItem* item : items) {
    // Skips the whole branch, in line with Click(), which would refuse an entry under a hidden or
    // disabled parent.
    if (!item->Visible() || !item->Enabled()) continue;
    if (!item->IsSeparator() && item->ShortCut() == s) return item;
    if (TMenuItem* found = find_in(item->Items(), s)) return found;
  }
  return nullptr;
}

}  // namespace

std::string ShortCutToText(TShortCut s) {
  if (s.IsNone()) return "";
  std::string out;
  // The modifier order is fixed, so Ctrl and Shift with A always read "Shift+Ctrl+A".
  if ((s.Shift & ssShift) != 0) out += "Shift+";
  if ((s.Shift & ssCtrl) != 0) out += "Ctrl+";
  if ((s.Shift & ssAlt) != 0) out += "Alt+";
  return out + key_name(s.Key);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) {}

void TMenuItem::changed() { Application().Backend().MenuChanged(*this); }

void TMenuItem::SetCaption(std::string c) {
  if (c == caption_) return;
  caption_ = std::move(c);
  changed();
}

void TMenuItem::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  changed();
}

void TMenuItem::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  changed();
}

void TMenuItem::SetShortCut(TShortCut s) {
  if (s == shortcut_) return;
  shortcut_ = s;
  changed();
}

TMenuItem& TMenuItem::Add(std::string name, std::string caption) {
  TMenuItem& item = Create<TMenuItem>(std::move(name));
  // Set directly, not through SetCaption, so that one notification goes out, for this parent, once
  // the entry is linked.
  item.caption_ = std::move(caption);
  item.parent_ = this;
  items_.push_back(&item);
  changed();
  return item;
}

void TMenuItem::Click() {
  // Starts with the entry itself and climbs to the top one, whose parent_ is null.
  for (const TMenuItem* i = this; i != nullptr; i = i->parent_) {
    if (!i->enabled_ || !i->visible_) return;
  }
  if (OnClick) OnClick(*this);
}

TMainMenu::TMainMenu(TComponent* owner) : TComponent(owner) {}

TMenuItem& TMainMenu::Add(std::string name, std::string caption) {
  TMenuItem& item = Create<TMenuItem>(std::move(name));
  item.SetCaption(std::move(caption));
  items_.push_back(&item);
  return item;
}

TMenuItem* TMainMenu::FindShortCut(TShortCut s) const {
  // Key 0 is also what an entry without a shortcut holds; searching for it would return the first
  // such entry.
  if (s.IsNone()) return nullptr;
  return find_in(items_, s);
}

}  // namespace vcl
