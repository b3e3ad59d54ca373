#pragma once
// Main menu and menu entries with shortcuts.

#include <string>
#include <vector>

#include "platform/Controls.h"

namespace vcl {

// A key with its modifiers, e.g. ShortCut('A', ssCtrl).
struct TShortCut {
  Word Key = 0;
  TShiftState Shift = 0;
  bool IsNone() const { return Key == 0; }
  friend bool operator==(const TShortCut&, const TShortCut&) = default;
};
inline TShortCut ShortCut(Word key, TShiftState shift) { return {key, shift}; }
// "Ctrl+A" and the like.
std::string ShortCutToText(TShortCut s);

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* owner);
  const std::string& Caption() const { return caption_; }  // "-" = separator; "&" marks the accelerator
  void SetCaption(std::string c);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  TShortCut ShortCut() const { return shortcut_; }
  void SetShortCut(TShortCut s);
  bool IsSeparator() const { return caption_ == "-"; }

  TMenuItem* Parent() const { return parent_; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  // Creates a sub-entry owned by this entry.
  TMenuItem& Add(std::string name, std::string caption);

  TNotifyEvent OnClick;
  // Gesture: runs OnClick when enabled and visible (with every parent entry).
  void Click();

 private:
  void changed();
  std::string caption_;
  bool enabled_ = true;
  bool visible_ = true;
  TShortCut shortcut_;
  TMenuItem* parent_ = nullptr;
  std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* owner);
  const std::vector<TMenuItem*>& Items() const { return items_; }
  TMenuItem& Add(std::string name, std::string caption);
  // The visible, enabled entry with this shortcut, searched depth first; null when none.
  TMenuItem* FindShortCut(TShortCut s) const;

 private:
  std::vector<TMenuItem*> items_;
};

}  // namespace vcl
