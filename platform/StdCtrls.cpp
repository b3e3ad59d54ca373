/*
 * Keeps the state of the standard controls and turns keys and clicks into changes of it. Most
 * setters ignore an equal value, and otherwise store the new one and report it through Changed.
 * Key presses go to the inherited handler first, which can cancel them by zeroing the key, and
 * then act on the control. An edit stores UTF-8 but counts its caret, selection and length limit
 * in code points, so its editing methods convert to UTF-32 and back, and end in TextChanged when
 * the text changed.
 */
#include "platform/StdCtrls.h"

#include <algorithm>

#include "platform/Forms.h"
#include "platform/TextFold.h"

namespace vcl {

// ---- TLabel -----------------------------------------------------------------------------

TLabel::TLabel(TComponent* owner) : TControl(owner) {}

void TLabel::SetAlignment(TTextAlignment a) {
  if (a == alignment_) return;
  alignment_ = a;
  Changed(TProp::Alignment);
}

void TLabel::SetTransparent(bool v) {
  if (v == transparent_) return;
  transparent_ = v;
  Changed(TProp::Transparent);
}

// ---- TCustomEdit ------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) { SetColorQuiet(clWindow); }

void TCustomEdit::SetText(std::string v) {
  if (v == text_) return;
  text_ = std::move(v);
  sel_start_ = Utf8Length(text_);
  sel_length_ = 0;
  TextChanged();
}

void TCustomEdit::SetReadOnly(bool v) {
  if (v == read_only_) return;
  read_only_ = v;
  Changed(TProp::ReadOnly);
}

// Zero means no limit, and negative values become zero. SetSelText and InsertTyped apply the limit
// as text goes in; text already there is not cut.
void TCustomEdit::SetMaxLength(int v) {
  v = std::max(0, v);
  if (v == max_length_) return;
  max_length_ = v;
  Changed(TProp::MaxLength);
}

// The start is clamped first because the room for the length depends on it: in a text of 5 with 3
// selected, a start of 4 leaves a length of 1. Dropping the anchor makes the next Shift move
// extend from the start of the selection.
void TCustomEdit::SetSelStart(std::size_t v) {
  const std::size_t len = Utf8Length(text_);
  sel_start_ = std::min(v, len);
  sel_length_ = std::min(sel_length_, len - sel_start_);
  anchor_ = kNoAnchor;
  Changed(TProp::Selection);
}

void TCustomEdit::SetSelLength(std::size_t v) {
  const std::size_t len = Utf8Length(text_);
  // The inner min keeps the unsigned subtraction from wrapping when the stored start lies beyond
  // the text, as it can after SetCaret or SetRawText.
  sel_length_ = std::min(v, len - std::min(sel_start_, len));
  anchor_ = kNoAnchor;
  Changed(TProp::Selection);
}

std::string TCustomEdit::SelText() const {
  const std::size_t from = Utf8Offset(text_, sel_start_);
  const std::size_t to = Utf8Offset(text_, sel_start_ + sel_length_);
  return text_.substr(from, to - from);
}

void TCustomEdit::SetSelText(const std::string& v) {
  std::u32string text = Utf8ToUtf32(text_);
  const std::size_t start = std::min(sel_start_, text.size());
  const std::size_t len = std::min(sel_length_, text.size() - start);
  std::u32string insert = Utf8ToUtf32(v);
  // Room is what the limit leaves once the selection is gone: limit 10, text of 9 with 2 selected,
  // so 7 stay and 3 fit. Comparing before subtracting avoids an unsigned wrap when the text is
  // already over the limit.
  if (max_length_ > 0) {
    const std::size_t room = static_cast<std::size_t>(max_length_) > text.size() - len
                                 ? static_cast<std::size_t>(max_length_) - (text.size() - len)
                                 : 0;
    if (insert.size() > room) insert.resize(room);
  }
  text.replace(start, len, insert);
  std::string next = Utf32ToUtf8(text);
  sel_start_ = start + insert.size();
  sel_length_ = 0;
  // Replacing a selection with the same text moves the caret but is no text change, so OnChange
  // does not run.
  if (next == text_) {
    Changed(TProp::Selection);
    return;
  }
  text_ = std::move(next);
  TextChanged();
}

void TCustomEdit::SelectAll() {
  anchor_ = kNoAnchor;
  sel_start_ = 0;
  sel_length_ = Utf8Length(text_);
  Changed(TProp::Selection);
}

void TCustomEdit::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == 0) return;
  // The cast keeps a byte of 0x80 or more from being sign-extended into a huge code point.
  handle_char(static_cast<unsigned char>(key));
}

void TCustomEdit::TypeText(const std::string& utf8) {
  for (const TypedKey& key : KeysOf(utf8)) TypeChar(key.code_point, key.first_byte);
}

void TCustomEdit::TypeChar(char32_t code_point, char first_byte) {
  // The key handler sees one byte; a character outside ASCII reaches it as its first byte.
  char key = first_byte;
  TWinControl::KeyPress(key);
  if (key == 0) return;
  // If the handler left the key alone, the full character goes in; if it put another byte there,
  // that byte replaces it. For U+00E9 the handler sees 0xC3: left as it is, U+00E9 is inserted;
  // changed to 'E', an E is.
  handle_char(key == first_byte ? code_point : static_cast<unsigned char>(key));
}

void TCustomEdit::handle_char(char32_t ch) {
  // Backspace is 0x08, so it must be handled before the control characters are dropped below.
  if (ch == U'\b') {
    if (!read_only_) EraseBack();
    return;
  }
  if (ch < 0x20 || ch == 0x7F) return;
  if (read_only_) return;
  InsertTyped(ch);
}

void TCustomEdit::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  if (key == 0) return;
  switch (key) {
    case VK_DELETE:
      if (!read_only_) EraseForward();
      // Zero marks the key as used, even when a read-only edit erased nothing. Caret keys work in
      // a read-only edit too.
      key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
      move_caret(key, (shift & ssShift) != 0);
      key = 0;
      break;
    default:
      break;
  }
}

// KeyDown passes only Left, Right, Home and End, so the default branches stand for End.
void TCustomEdit::move_caret(Word key, bool extend) {
  const std::size_t len = Utf8Length(text_);
  if (!extend) {
    switch (key) {
      case VK_LEFT:
        if (sel_start_ > 0) --sel_start_;
        break;
      case VK_RIGHT:
        if (sel_start_ + sel_length_ < len) sel_start_ = sel_start_ + sel_length_ + (sel_length_ == 0 ? 1 : 0);
        break;
      case VK_HOME:
        sel_start_ = 0;
        break;
      default:
        sel_start_ = len;
        break;
    }
    sel_length_ = 0;
    anchor_ = kNoAnchor;
    Changed(TProp::Selection);
    return;
  }
  // With Shift the caret moves and the selection runs from where it began (the anchor) to it;
  // a selection made otherwise is taken as begun at its start.
  const std::size_t end = sel_start_ + sel_length_;
  // An anchor at the end of the selection means the caret is at its start. From caret 3,
  // Shift+Left gives start 2, length 1, anchor 3; a second one finds the anchor at the end, moves
  // the caret to 1 and gives start 1, length 2.
  const bool backwards = sel_length_ > 0 && anchor_ == end;
  const std::size_t anchor = backwards ? end : sel_start_;
  std::size_t caret = backwards ? sel_start_ : end;
  switch (key) {
    case VK_LEFT:
      if (caret > 0) --caret;
      break;
    case VK_RIGHT:
      if (caret < len) ++caret;
      break;
    case VK_HOME:
      caret = 0;
      break;
    default:
      caret = len;
      break;
  }
  // Taking min and max lets the caret cross the anchor: with anchor 3 and caret 5, Shift+Home
  // gives start 0 and length 3.
  sel_start_ = std::min(anchor, caret);
  sel_length_ = std::max(anchor, caret) - sel_start_;
  anchor_ = anchor;
  Changed(TProp::Selection);
}

bool TCustomEdit::InsertTyped(char32_t ch) {
  std::u32string text = Utf8ToUtf32(text_);
  const std::size_t start = std::min(sel_start_, text.size());
  const std::size_t len = std::min(sel_length_, text.size() - start);
  // The selection counts as already removed, so a full edit still accepts a character typed over a
  // selection: limit 5, text of 5 with 1 selected gives 5 - 1 + 1 = 5, which fits. A refusal
  // leaves text and selection as they were.
  if (max_length_ > 0 && text.size() - len + 1 > static_cast<std::size_t>(max_length_)) return false;
  text.replace(start, len, std::u32string(1, ch));
  text_ = Utf32ToUtf8(text);
  sel_start_ = start + 1;
  sel_length_ = 0;
  TextChanged();
  return true;
}

// With nothing selected, the code point before the caret is selected first, so both cases share
// EraseSelection.
bool TCustomEdit::EraseBack() {
  if (sel_length_ > 0) return EraseSelection();
  if (sel_start_ == 0) return false;
  --sel_start_;
  sel_length_ = 1;
  return EraseSelection();
}

bool TCustomEdit::EraseForward() {
  // At the end of the text the length stays zero, and EraseSelection then returns false.
  if (sel_length_ == 0 && sel_start_ < Utf8Length(text_)) sel_length_ = 1;
  return EraseSelection();
}

bool TCustomEdit::EraseSelection() {
  std::u32string text = Utf8ToUtf32(text_);
  const std::size_t start = std::min(sel_start_, text.size());
  const std::size_t len = std::min(sel_length_, text.size() - start);
  // Stored before the empty check, so a caret left beyond the text is brought back to its end even
  // when nothing is erased.
  sel_start_ = start;
  sel_length_ = 0;
  if (len == 0) return false;
  text.erase(start, len);
  text_ = Utf32ToUtf8(text);
  TextChanged();
  return true;
}

// Reports the new text to Changed but does not run OnChange, unlike SetText.
void TCustomEdit::SetTextQuiet(std::string v) {
  if (v == text_) return;
  text_ = std::move(v);
  // As after SetText: typing goes on after the text.
  sel_start_ = Utf8Length(text_);
  sel_length_ = 0;
  Changed(TProp::Text);
}

// Stores the values unclamped and reports nothing; the editing methods clamp them against the text
// before use.
void TCustomEdit::SetCaret(std::size_t start, std::size_t length) {
  anchor_ = kNoAnchor;
  sel_start_ = start;
  sel_length_ = length;
}

// Leaves caret and selection untouched and reports nothing, so they may point past the new text
// until they are next clamped.
void TCustomEdit::SetRawText(std::string v) { text_ = std::move(v); }

// Callers store text and caret first, so an OnChange handler finds both up to date.
void TCustomEdit::TextChanged() {
  Changed(TProp::Text);
  if (OnChange) OnChange(*this);
}

// ---- TComboBox --------------------------------------------------------------------------

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner) { SetColorQuiet(clWindow); }

void TComboBox::SetStyle(TComboBoxStyle s) {
  if (s == style_) return;
  style_ = s;
  Changed(TProp::Style);
}

// The old index and text may not belong to the new list, so both are reset; OnChange does not run.
void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  item_index_ = -1;
  text_.clear();
  Changed(TProp::Items);
}

void TComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Changed(TProp::Items);
}

void TComboBox::ClearItems() { SetItems({}); }

void TComboBox::SetItemIndex(int index) {
  // An index out of range clears the choice, where Select ignores it.
  if (index < -1 || index >= static_cast<int>(items_.size())) index = -1;
  item_index_ = index;
  text_ = index >= 0 ? items_[static_cast<std::size_t>(index)] : std::string();
  Changed(TProp::ItemIndex);
}

std::string TComboBox::Text() const {
  if (style_ == TComboBoxStyle::csDropDownList) {
    return item_index_ >= 0 ? items_[static_cast<std::size_t>(item_index_)] : std::string();
  }
  return text_;
}

// The first entry equal to the text, case included, gives the index. Without a match, a drop-down
// list ends up with no choice, while other styles keep the text with index -1.
void TComboBox::SetText(std::string v) {
  const auto it = std::find(items_.begin(), items_.end(), v);
  const int index = it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  if (style_ == TComboBoxStyle::csDropDownList) {
    SetItemIndex(index);
    return;
  }
  item_index_ = index;
  text_ = std::move(v);
  Changed(TProp::Text);
}

void TComboBox::Select(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  SetItemIndex(index);
  if (OnChange) OnChange(*this);
}

void TComboBox::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == 0) return;
  const auto ch = static_cast<unsigned char>(key);
  if (style_ == TComboBoxStyle::csDropDownList) {
    // A letter typed in a drop-down list picks the next entry starting with it.
    if (ch < 0x20) return;
    const std::string typed(1, key);
    const int n = static_cast<int>(items_.size());
    for (int step = 1; step <= n; ++step) {
      // Starts after the current entry and wraps round: with 4 entries and index 2 it tries 3, 0,
      // 1, 2. The current entry comes last, so a sole match is selected again. Index -1 starts at
      // 0, and an empty list never reaches the modulo.
      const int i = (std::max(item_index_, -1) + step) % n;
      if (AnsiStartsText(typed, items_[static_cast<std::size_t>(i)])) {
        Select(i);
        return;
      }
    }
    return;
  }
  if (ch == '\b') {
    if (text_.empty()) return;
    // Converted so that backspace removes a whole code point, not just the last byte of one.
    std::u32string t = Utf8ToUtf32(text_);
    t.pop_back();
    text_ = Utf32ToUtf8(t);
  } else if (ch >= 0x20) {
    text_.push_back(key);
  } else {
    return;
  }
  // The index follows the typed text, and is -1 as soon as no entry equals it exactly.
  const auto it = std::find(items_.begin(), items_.end(), text_);
  item_index_ = it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
  Changed(TProp::Text);
  if (OnChange) OnChange(*this);
}

// ---- TButton ----------------------------------------------------------------------------

TButton::TButton(TComponent* owner) : TWinControl(owner) {}

void TButton::Click() {
  FocusForClick();
  DialogKeyClick();
}

void TButton::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == ' ') DialogKeyClick();  // the space bar presses the focused button
}

void TButton::DialogKeyClick() {
  TControl::Click();
  // Read after the click has run, so a handler that changes modal_result_ decides what the form
  // receives.
  if (modal_result_ != TModalResult::mrNone) {
    if (TCustomForm* form = Form(); form != nullptr) form->SetModalResult(modal_result_);
  }
}

// ---- TRadioButton -----------------------------------------------------------------------

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {}

void TRadioButton::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  if (v && Parent() != nullptr) {
    // The group is the radio buttons directly under the same parent. A sibling is cleared through
    // its field and reported, but gets no click; only the newly checked button does.
    for (TControl* sibling : Parent()->ChildControls()) {
      auto* radio = dynamic_cast<TRadioButton*>(sibling);
      if (radio != nullptr && radio != this && radio->checked_) {
        radio->checked_ = false;
        radio->Changed(TProp::Checked);
      }
    }
  }
  Changed(TProp::Checked);
  // Checking a radio button runs its OnClick, whoever checks it, as in the suite.
  if (v) TControl::Click();
}

void TRadioButton::Click() {
  FocusForClick();
  // Clicking a button that is already checked takes the focus but runs no OnClick.
  if (!checked_) SetChecked(true);
}

void TRadioButton::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == ' ' && !checked_) SetChecked(true);
}

// ---- TCheckBox --------------------------------------------------------------------------

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {}

void TCheckBox::SetChecked(bool v) {
  if (v == checked_) return;
  checked_ = v;
  Changed(TProp::Checked);
  // Runs on every change, from code as well as from the user. The qualified call matters:
  // TCheckBox::Click would toggle the box again.
  TControl::Click();
}

void TCheckBox::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == ' ') SetChecked(!checked_);
}

void TCheckBox::Click() {
  FocusForClick();
  SetChecked(!checked_);
}

// ---- TGroupBox --------------------------------------------------------------------------

TGroupBox::TGroupBox(TComponent* owner) : TCustomControl(owner) {}

}  // namespace vcl
