/*
 * Keeps two separate links between objects: the owner, which decides when a component is
 * destroyed, and the parent, which decides where a control sits and which form it belongs to.
 * Setters drop a value equal to the stored one, otherwise store it and pass the property's
 * identifier to the backend through Changed. The backend hears of a control once, when it is
 * adopted by its owner or first given a parent, and hears of its end from the destructor. Focus
 * requests climb the parents to the form, which does the actual move. Destructors undo links in
 * both directions, so owner and parent may go away in either order.
 */
#include "platform/Controls.h"

#include <algorithm>

#include "platform/Backend.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/TextFold.h"

namespace vcl {

namespace {

// Folds only A to Z, byte by byte: "btnOK" matches "BTNok", while accented letters in UTF-8 must
// match exactly.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    const auto la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
    const auto lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
    if (la != lb) return false;
  }
  return true;
}

}  // namespace

// ---- TComponent -------------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : owner_(owner) {}

TComponent::~TComponent() { DestroyComponents(); }

// The creation notice goes out from here, not from the constructor, because only now is the object
// complete and, when it comes through Create, named. A component with another owner is refused,
// and being held by the argument, it is destroyed as the exception leaves.
void TComponent::Adopt(std::unique_ptr<TComponent> component) {
  if (!component) return;
  if (component->owner_ != this) {
    throw EInvalidOperation("Componente '" + component->Name() + "' pertence a outro dono");
  }
  TComponent& ref = *component;
  owned_.push_back(std::move(component));
  if (auto* control = dynamic_cast<TControl*>(&ref)) control->notify_created();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  // Without this test an empty name would match the first unnamed component.
  if (name.empty()) return nullptr;
  for (const auto& c : owned_) {
    if (same_name(c->Name(), name)) return c.get();
  }
  return nullptr;
}

void TComponent::DestroyComponent(TComponent& component) {
  const auto it = std::find_if(owned_.begin(), owned_.end(),
                               [&](const auto& p) { return p.get() == &component; });
  if (it == owned_.end()) return;
  // Taken out of the list first so that what runs in its destructor sees a consistent owner.
  std::unique_ptr<TComponent> doomed = std::move(*it);
  owned_.erase(it);
  doomed.reset();
}

void TComponent::DestroyComponents() {
  // The list is read afresh on each pass because a destructor may itself remove other components
  // from it; a stored iterator or index could go stale.
  while (!owned_.empty()) {
    std::unique_ptr<TComponent> doomed = std::move(owned_.back());
    owned_.pop_back();
    doomed.reset();
  }
}

// ---- TControl ---------------------------------------------------------------------------

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
  // The field keeps a plain pointer to its search button, so it has to be cleared before the
  // button's memory goes.
  if (search_field_ != nullptr && search_field_->search_button_ == this) search_field_->search_button_ = nullptr;
  if (parent_ != nullptr) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
  // Pairs with notify_created: a control never announced to the backend is not reported as
  // destroyed either.
  if (created_notified_) Application().Backend().ControlDestroyed(*this);
}

void TControl::notify_created() {
  // Both Adopt and SetParent come here, in either order; the flag lets only the first one through.
  if (created_notified_) return;
  created_notified_ = true;
  Application().Backend().ControlCreated(*this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent != nullptr && (parent == this || parent->Parent() == this)) {
    throw EInvalidOperation("Um controle não pode ser pai de si mesmo");
  }
  // Walks up from the new parent: if this control is among its ancestors, the move would close a
  // loop and every walk over parents would never end. All the checks come before any change, so a
  // refused move leaves the control where it was.
  for (const TControl* p = parent; p != nullptr; p = p->Parent()) {
    if (p == this) throw EInvalidOperation("Um controle não pode ser pai de si mesmo");
  }
  if (parent_ != nullptr) {
    // A control that leaves a form must not stay its focused control.
    if (auto* self = dynamic_cast<TWinControl*>(this)) {
      // Must run while parent_ still holds the old parent, since Form() finds the form through it.
      if (TCustomForm* form = Form(); form != nullptr && form != this) form->forget_control(*self);
    }
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_ != nullptr) {
    // Only a control with no tab order yet gets one, one past the highest among its window
    // siblings: with 0, 1 and 4 there, it gets 5. A value set earlier is kept, and so is the old
    // one on a move to another parent.
    if (auto* self = dynamic_cast<TWinControl*>(this); self != nullptr && self->tab_order_ < 0) {
      int next = 0;
      for (const TControl* c : parent_->children_) {
        if (const auto* w = dynamic_cast<const TWinControl*>(c)) next = std::max(next, w->tab_order_ + 1);
      }
      self->tab_order_ = next;
    }
    parent_->children_.push_back(this);
  }
  // A control not adopted yet is announced here, so the backend knows it before the Parent change
  // arrives.
  notify_created();
  Changed(TProp::Parent);
}

TCustomForm* TControl::Form() const {
  // The walk starts at the control itself, so a form is its own Form(); callers that act on a
  // containing form therefore also test form != this.
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (const auto* f = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(f);
  }
  return nullptr;
}

void TControl::SetLeft(int v) { SetBounds(v, top_, width_, height_); }
void TControl::SetTop(int v) { SetBounds(left_, v, width_, height_); }
void TControl::SetWidth(int v) { SetBounds(left_, top_, v, height_); }
void TControl::SetHeight(int v) { SetBounds(left_, top_, width_, v); }

void TControl::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  // Negative sizes are stored as 0: a width of -5 becomes 0, so BoundsRect never has its right
  // edge left of its left edge.
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  Changed(TProp::Geometry);
}

void TControl::SetAlign(TAlign a) {
  if (a == align_) return;
  align_ = a;
  Changed(TProp::Align);
}

void TControl::SetVisible(bool v) {
  if (v == visible_) return;
  visible_ = v;
  Changed(TProp::Visible);
}

bool TControl::Showing() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->visible_) return false;
  }
  return true;
}

void TControl::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  Changed(TProp::Enabled);
}

bool TControl::EffectiveEnabled() const {
  for (const TControl* c = this; c != nullptr; c = c->parent_) {
    if (!c->enabled_) return false;
  }
  return true;
}

void TControl::SetCaption(std::string v) {
  if (v == caption_) return;
  caption_ = std::move(v);
  Changed(TProp::Caption);
}

void TControl::SetHint(std::string v) {
  if (v == hint_) return;
  hint_ = std::move(v);
  Changed(TProp::Hint);
}

void TControl::SetKeyHint(std::string v) {
  if (v == key_hint_) return;
  key_hint_ = std::move(v);
  Changed(TProp::Hint);
}

void AttachSearch(TWinControl* field, TControl& button) {
  // A button moving to another field, or to none, is first forgotten by the field it served.
  if (TWinControl* before = button.search_field_; before != nullptr && before != field && before->search_button_ == &button) {
    before->search_button_ = nullptr;
  }
  // The button this field had before loses both its link and its key hint, or it would go on
  // showing a key that no longer clicks it.
  if (field != nullptr && field->search_button_ != nullptr && field->search_button_ != &button) {
    field->search_button_->search_field_ = nullptr;
    field->search_button_->SetKeyHint("");
  }
  button.search_field_ = field;
  if (field != nullptr) field->search_button_ = &button;
  button.SetKeyHint(field != nullptr ? ShortCutToText(ShortCut(kSearchKey, 0)) : std::string());
}

void TControl::SetShowHint(bool v) {
  if (v == show_hint_) return;
  show_hint_ = v;
  Changed(TProp::ShowHint);
}

void TControl::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  Changed(TProp::Color);
}

void TControl::SetFont(const TFont& f) {
  if (f == font_) return;
  font_ = f;
  Changed(TProp::Font);
}

void TControl::FontChanged() { Changed(TProp::Font); }

void TControl::Repaint() { Application().Backend().Repaint(*this); }

void TControl::Click() {
  if (OnClick) OnClick(*this);
}

void TControl::Changed(TProp prop) { Application().Backend().PropertyChanged(*this, prop); }

// ---- TWinControl ------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) {}

TWinControl::~TWinControl() {
  // The button outlives its field here, so it is told to drop the link and the hint.
  if (search_button_ != nullptr && search_button_->search_field_ == this) {
    search_button_->search_field_ = nullptr;
    search_button_->SetKeyHint("");
  }
  // Done in this destructor because parent_ is still set; the form is reached through it.
  if (TCustomForm* form = Form(); form != nullptr) form->forget_control(*this);
  // Children are not owned through this list, and those this control owns are destroyed only
  // later, in ~TComponent. With parent_ cleared, their destructors don't reach into a children_
  // that no longer exists.
  for (TControl* child : children_) child->detach_from_parent();
  children_.clear();
}

bool TWinControl::ContainsControl(const TControl& c) const {
  for (const TControl* p = &c; p != nullptr; p = p->Parent()) {
    if (p == this) return true;
  }
  return false;
}

void TWinControl::SetTabOrder(int v) {
  if (v == tab_order_) return;
  tab_order_ = v;
  Changed(TProp::TabOrder);
}

void TWinControl::SetTabStop(bool v) {
  if (v == tab_stop_) return;
  tab_stop_ = v;
  Changed(TProp::TabStop);
}

bool TWinControl::CanFocus() const {
  if (!AcceptsFocus()) return false;
  // The form's own visibility does not count: a form not shown yet remembers the control
  // and focuses it when it becomes active.
  for (const TControl* c = this; c != nullptr; c = c->Parent()) {
    // Tested before the form check below, so a disabled form refuses the focus even though a
    // hidden one does not.
    if (!c->Enabled()) return false;
    if (dynamic_cast<const TCustomForm*>(c) != nullptr) return true;
    if (!c->Visible()) return false;
  }
  return false;  // not on a form
}

bool TWinControl::Focused() const {
  const TCustomForm* form = Form();
  // Being the form's active control is not enough: the form itself must be active too.
  return form != nullptr && form->ActiveControl() == this && form->Active();
}

void TWinControl::SetFocus() {
  if (TCustomForm* form = Form(); form != nullptr && form != this) form->FocusControl(*this);
}

bool TWinControl::FocusForClick() {
  if (!AcceptsFocus()) return false;
  TCustomForm* form = Form();
  if (form == nullptr || form == this || !CanFocus()) return false;
  form->FocusControl(*this);  // a raise here stops the click
  return true;
}

void TWinControl::Click() {
  // The result is ignored on purpose: a control that can't take the focus still runs its OnClick.
  // Only an exception from the focus move keeps OnClick from running.
  FocusForClick();
  TControl::Click();
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(*this, key);
}

void TWinControl::KeyDown(Word& key, TShiftState shift) {
  // The key goes by reference, so a handler that sets it to 0 tells the caller it has been dealt
  // with.
  if (OnKeyDown) OnKeyDown(*this, key, shift);
}

}  // namespace vcl
