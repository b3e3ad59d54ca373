#pragma once
// Components and controls: ownership, parents, geometry, visibility, enabling, focus, events.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace vcl {

class TComponent;
class TControl;
class TWinControl;
class TCustomForm;

// Property identifiers the renderer is told about when one changes.
enum class TProp {
  Caption, Text, Visible, Enabled, Geometry, Align, Color, Font, Hint, ShowHint, TabOrder, TabStop,
  ReadOnly, MaxLength, EditMask, Items, ItemIndex, Checked, Glyph, Picture, Style, Columns,
  Options, DataSource, DataField, Selection, Active, WindowState, ModalResult, ShortCut,
  BorderStyle, Transparent, Caret, Data, ScrollBars, Alignment, Layout, Position, Parent
};

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;

// Virtual key codes (the values the suite's handlers compare against).
using Word = unsigned short;
inline constexpr Word VK_BACK = 8;
inline constexpr Word VK_TAB = 9;
inline constexpr Word VK_RETURN = 13;
inline constexpr Word VK_ESCAPE = 27;
inline constexpr Word VK_SPACE = 32;
inline constexpr Word VK_PRIOR = 33;
inline constexpr Word VK_NEXT = 34;
inline constexpr Word VK_END = 35;
inline constexpr Word VK_HOME = 36;
inline constexpr Word VK_LEFT = 37;
inline constexpr Word VK_UP = 38;
inline constexpr Word VK_RIGHT = 39;
inline constexpr Word VK_DOWN = 40;
inline constexpr Word VK_INSERT = 45;
inline constexpr Word VK_DELETE = 46;
inline constexpr Word VK_F1 = 112;
inline constexpr Word VK_F2 = 113;
inline constexpr Word VK_F9 = 120;
inline constexpr Word VK_F12 = 123;

// The one key that opens the search attached to a field, on every screen (see AttachSearch).
inline constexpr Word kSearchKey = VK_F12;

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject& Sender)>;
using TKeyPressEvent = std::function<void(TObject& Sender, char& Key)>;
using TKeyEvent = std::function<void(TObject& Sender, Word& Key, TShiftState Shift)>;

// A named object with an owner that owns it. Destroying an owner destroys what it owns,
// last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }
  int Tag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }

  // Creates a component owned by this one.
  template <class T, class... Args>
  T& Create(std::string name, Args&&... args) {
    auto owned = std::make_unique<T>(this, std::forward<Args>(args)...);
    T& ref = *owned;
    ref.SetName(std::move(name));
    Adopt(std::move(owned));
    return ref;
  }
  // Takes ownership of a component created elsewhere (its owner must be this).
  void Adopt(std::unique_ptr<TComponent> component);

  TComponent* FindComponent(const std::string& name) const;  // names ignore ASCII case
  int ComponentCount() const { return static_cast<int>(owned_.size()); }
  TComponent& Components(int index) const { return *owned_.at(static_cast<std::size_t>(index)); }
  // Destroys one owned component now (no-op when this does not own it).
  void DestroyComponent(TComponent& component);
  // Destroys every owned component, last created first. Owners that are controls call this
  // first in their destructor, so what they own dies while they are still whole.
  void DestroyComponents();

 private:
  std::string name_;
  TComponent* owner_ = nullptr;
  int tag_ = 0;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

// A visible thing with a parent window control. Properties notify the renderer when set.
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // The form this control sits on (through its parents), or null.
  TCustomForm* Form() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int v);
  void SetTop(int v);
  void SetWidth(int v);
  void SetHeight(int v);
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return {left_, top_, left_ + width_, top_ + height_}; }
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);

  bool Visible() const { return visible_; }
  void SetVisible(bool v);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible here and in every parent.
  bool Showing() const;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool v);
  // Enabled here and in every parent: what the user can use.
  bool EffectiveEnabled() const;

  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string v);
  // Text and Caption are one property, as in the suite; edits override Text.
  virtual std::string Text() const { return caption_; }
  virtual void SetText(std::string v) { SetCaption(std::move(v)); }
  const std::string& Hint() const { return hint_; }
  void SetHint(std::string v);
  // The key that runs this control from elsewhere ("F12", "Ctrl+A"): not part of the hint's
  // text, the renderer shows it beside the hint.
  const std::string& KeyHint() const { return key_hint_; }
  void SetKeyHint(std::string v);
  bool ShowHint() const { return show_hint_; }
  void SetShowHint(bool v);
  TColor Color() const { return color_; }
  void SetColor(TColor c);
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& f);
  TFont& FontRef() { return font_; }  // change, then call FontChanged()
  void FontChanged();
  int HelpContext() const { return help_context_; }
  void SetHelpContext(int v) { help_context_ = v; }

  // Asks the renderer to repaint now (the screens call this before a blocking call).
  void Repaint();
  void Invalidate() { Repaint(); }

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  // The user clicked: runs OnClick (controls that take the focus get it first, see TWinControl).
  virtual void Click();

  // Tells the renderer (if any) that a property changed.
  void Changed(TProp prop);

 protected:
  // For constructors: defaults of a kind are not changes the renderer is told about.
  void SetVisibleQuiet(bool v) { visible_ = v; }
  void SetColorQuiet(TColor c) { color_ = c; }

 private:
  friend class TComponent;
  friend class TWinControl;
  friend void AttachSearch(TWinControl* field, TControl& button);
  void notify_created();
  void detach_from_parent() { parent_ = nullptr; }
  TWinControl* search_field_ = nullptr;  // the field whose search this control opens
  bool created_notified_ = false;
  TWinControl* parent_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAlign align_ = TAlign::alNone;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  std::string hint_;
  std::string key_hint_;
  bool show_hint_ = false;
  TColor color_ = clBtnFace;
  TFont font_;
  int help_context_ = 0;
};

// A control that can hold other controls and take the focus.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  const std::vector<TControl*>& ChildControls() const { return children_; }
  int ControlCount() const { return static_cast<int>(children_.size()); }
  TControl& Controls(int index) const { return *children_.at(static_cast<std::size_t>(index)); }
  bool ContainsControl(const TControl& c) const;  // c is this or inside this

  int TabOrder() const { return tab_order_; }
  void SetTabOrder(int v);
  bool TabStop() const { return tab_stop_; }
  void SetTabStop(bool v);
  // Whether this kind of control ever takes the focus (speed buttons and labels never do).
  virtual bool AcceptsFocus() const { return true; }
  // Showing, enabled (with every parent) and accepting the focus.
  bool CanFocus() const;
  bool Focused() const;
  // Moves the form's focus here, with every exit and enter handler (see TCustomForm::FocusControl).
  void SetFocus();
  // The search button attached to this field (AttachSearch), or null.
  TControl* SearchButton() const { return search_button_; }

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TNotifyEvent OnChange;

  // Gestures (called by the renderer and the test driver through Dispatch).
  void Click() override;              // focus first when the control takes the focus
  virtual void KeyPress(char& key);   // runs OnKeyPress; key 0 = discarded
  virtual void KeyDown(Word& key, TShiftState shift);  // runs OnKeyDown; key 0 = handled

 protected:
  // The focus is about to leave this control (before its OnExit); a raise keeps the focus.
  virtual void FocusLeaving() {}
  // Moves the focus here for a click; false when the control does not take the focus.
  bool FocusForClick();

 private:
  friend class TControl;
  friend class TCustomForm;
  friend void AttachSearch(TWinControl* field, TControl& button);
  std::vector<TControl*> children_;  // non-owning, in creation order
  TControl* search_button_ = nullptr;
  int tab_order_ = -1;
  bool tab_stop_ = true;
};

// Attaches a search button to a field (null: to none): kSearchKey pressed in the field clicks
// the button when no one else takes the key, and the button's hint shows that key. A field has
// one search; attaching another replaces it. Either side going away undoes the attachment.
void AttachSearch(TWinControl* field, TControl& button);

// A plain container (TPanel, TGroupBox and TScrollBox derive from it).
class TCustomControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

}  // namespace vcl
