/*
 * An edit box whose content goes through a mask when one is set and acts as a plain TCustomEdit
 * when not. The base class holds the shown text, and Text() derives the stored form from it on
 * each call. Typing and erasing have the mask compute a new text and caret, which show_edit puts
 * into the box.
 */
#include "platform/Mask.h"

#include "platform/TextFold.h"

namespace vcl {

TMaskEdit::TMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TMaskEdit::SetEditMask(std::string mask) {
  if (mask == edit_mask_) return;
  // Must be read before edit_mask_ changes, since Text() strips the shown text using the current
  // mask.
  const std::string stored = Text();
  edit_mask_ = std::move(mask);
  Changed(TProp::EditMask);
  // The same stored value, shown through the new mask.
  const std::string shown = IsMasked() ? TEditMask(edit_mask_).EditText(stored) : stored;
  SetTextQuiet(shown);
  if (IsMasked()) SetCaret(Utf8Length(TEditMask(edit_mask_).Format(stored)), 0);
}

std::string TMaskEdit::Text() const {
  if (!IsMasked()) return TCustomEdit::Text();
  return TEditMask(edit_mask_).Unformat(TCustomEdit::Text());
}

void TMaskEdit::SetText(std::string v) {
  if (!IsMasked()) {
    TCustomEdit::SetText(std::move(v));
    return;
  }
  const TEditMask mask(edit_mask_);
  std::string shown = mask.EditText(v);
  // The caret goes after the last character given, where typing would go on.
  const std::size_t caret = Utf8Length(mask.Format(mask.Unformat(shown)));
  // An unchanged text leaves the caret where it is and raises no change.
  if (shown == TCustomEdit::Text()) return;
  SetRawText(std::move(shown));
  SetCaret(caret, 0);
  TextChanged();
}

std::string TMaskEdit::EditText() const {
  if (!IsMasked()) return TCustomEdit::Text();
  return TEditMask(edit_mask_).EditText(TCustomEdit::Text());
}

bool TMaskEdit::InsertTyped(char32_t ch) {
  if (!IsMasked()) return TCustomEdit::InsertTyped(ch);
  const TEditMask mask(edit_mask_);
  // Typing over a selection empties its slots first, as a masked box does.
  const std::string shown = SelLength() > 0 ? blank_selection(mask) : EditText();
  const auto typed = mask.TypeChar(shown, SelStart(), ch);
  // A refused character returns before the box is touched, so the selected text survives.
  if (!typed) return false;
  // If only the caret moved, show_edit reports no text change, so the selection change is
  // announced here.
  if (!show_edit(*typed)) Changed(TProp::Selection);
  return true;
}

bool TMaskEdit::EraseBack() {
  if (!IsMasked()) return TCustomEdit::EraseBack();
  const TEditMask mask(edit_mask_);
  if (SelLength() > 0) return show_edit({blank_selection(mask), SelStart()});
  const auto erased = mask.Backspace(EditText(), SelStart());
  if (!erased) return false;
  if (!show_edit(*erased)) Changed(TProp::Selection);
  return true;
}

bool TMaskEdit::EraseForward() {
  if (!IsMasked()) return TCustomEdit::EraseForward();
  if (SelLength() == 0) {
    if (SelStart() >= TEditMask(edit_mask_).Positions()) return false;
    // Selecting one slot lets EraseBack blank it and keep the caret: at position 2, slot 2 is
    // emptied and the caret stays at 2.
    SetSelLength(1);
  }
  return EraseBack();
}

std::string TMaskEdit::blank_selection(const TEditMask& mask) const {
  const std::u32string empty = Utf8ToUtf32(mask.EmptyText());
  std::u32string s = Utf8ToUtf32(EditText());
  const std::size_t from = SelStart();
  for (std::size_t i = from; i < from + SelLength() && i < s.size() && i < empty.size(); ++i) s[i] = empty[i];
  return Utf32ToUtf8(s);
}

bool TMaskEdit::show_edit(const TEditMask::EditResult& edit) {
  // Compared before SetRawText overwrites the old text.
  const bool differs = edit.text != TCustomEdit::Text();
  SetRawText(edit.text);
  SetCaret(edit.caret, 0);
  if (differs) TextChanged();
  return differs;
}

}  // namespace vcl
