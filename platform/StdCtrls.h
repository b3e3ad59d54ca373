#pragma once
// Standard controls: label, edit, combo box, button, radio button, check box, group box.

#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"

namespace vcl {

enum class TTextLayout { tlTop, tlCenter, tlBottom };
enum class TTextAlignment { taLeftJustify, taRightJustify, taCenter };

// Never takes the focus; FocusControl names the control it labels.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  TTextAlignment Alignment() const { return alignment_; }
  void SetAlignment(TTextAlignment a);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool v);
  TWinControl* FocusControl() const { return focus_control_; }
  void SetFocusControl(TWinControl* c) { focus_control_ = c; }

 private:
  TTextAlignment alignment_ = TTextAlignment::taLeftJustify;
  bool transparent_ = true;
  TWinControl* focus_control_ = nullptr;
};

// A one-line text box. The caret and selection are in code points.
class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);
  std::string Text() const override { return text_; }
  // Sets the text; fires OnChange when it differs.
  void SetText(std::string v) override;
  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool v);
  int MaxLength() const { return max_length_; }  // 0 = no limit
  void SetMaxLength(int v);
  std::size_t SelStart() const { return sel_start_; }
  std::size_t SelLength() const { return sel_length_; }
  void SetSelStart(std::size_t v);
  void SetSelLength(std::size_t v);
  std::string SelText() const;
  // Replaces the selection with the text, leaving the caret after it (honours MaxLength).
  void SetSelText(const std::string& v);
  void SelectAll();
  void Clear() { SetText(""); }

  // Gestures: a typed character (after OnKeyPress), Backspace and Delete keys. They
  // honour read-only state, the length limit and (in TMaskEdit) the mask. Left, Right, Home
  // and End move the caret, also in a read-only box; with Shift they extend the selection.
  void KeyPress(char& key) override;
  void TypeText(const std::string& utf8);  // types each character in turn
  // One typed character: OnKeyPress sees `first_byte` (its UTF-8 lead byte), then it is typed.
  void TypeChar(char32_t code_point, char first_byte);
  void KeyDown(Word& key, TShiftState shift) override;

 protected:
  // Inserts one typed code point at the caret; false when refused.
  virtual bool InsertTyped(char32_t ch);
  virtual bool EraseBack();
  virtual bool EraseForward();  // the Delete key
  bool EraseSelection();
  void SetTextQuiet(std::string v);  // no OnChange
  void TextChanged();                 // OnChange and renderer
  void SetCaret(std::size_t start, std::size_t length);  // no notification
  void SetRawText(std::string v);                        // no notification

 private:
  void handle_char(char32_t ch);  // after OnKeyPress: read-only, backspace, controls
  void move_caret(Word key, bool extend);

 private:
  static constexpr std::size_t kNoAnchor = static_cast<std::size_t>(-1);
  std::string text_;
  bool read_only_ = false;
  int max_length_ = 0;
  std::size_t sel_start_ = 0;
  std::size_t sel_length_ = 0;
  std::size_t anchor_ = kNoAnchor;  // where a Shift selection began
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* owner);
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle s);
  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);  // keeps no selection
  void AddItem(std::string item);
  void ClearItems();
  int ItemIndex() const { return item_index_; }  // -1 = none
  // Programmatic selection: no OnChange, as in the suite.
  void SetItemIndex(int index);
  // The selected entry's text ("" when none) in a drop-down list.
  std::string Text() const override;
  void SetText(std::string v) override;
  // Gesture: the user chose an entry; fires OnChange.
  void Select(int index);
  // Typing: a drop-down list picks the next entry starting with the letter; the others edit.
  void KeyPress(char& key) override;

 private:
  TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
  std::vector<std::string> items_;
  int item_index_ = -1;
  std::string text_;
};

enum class TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                                mrIgnore = 5, mrYes = 6, mrNo = 7 };

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);
  TModalResult ModalResult() const { return modal_result_; }
  void SetModalResult(TModalResult r) { modal_result_ = r; }
  bool Default() const { return default_; }
  void SetDefault(bool v) { default_ = v; }
  bool Cancel() const { return cancel_; }
  void SetCancel(bool v) { cancel_ = v; }
  // Focus first, OnClick, then the modal result to the form.
  void Click() override;
  // Return on a default button, Escape on a cancel button: OnClick and the modal result,
  // the focus staying where it is.
  void DialogKeyClick();
  void KeyPress(char& key) override;  // space presses it

 private:
  TModalResult modal_result_ = TModalResult::mrNone;
  bool default_ = false;
  bool cancel_ = false;
};

class TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* owner);
  bool Checked() const { return checked_; }
  // Checking one unchecks its siblings in the same parent.
  void SetChecked(bool v);
  void Click() override;  // checks, then OnClick
  void KeyPress(char& key) override;  // space checks it

 private:
  bool checked_ = false;
};

class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);
  bool Checked() const { return checked_; }
  void SetChecked(bool v);
  void Click() override;  // toggles, then OnClick
  void KeyPress(char& key) override;  // space toggles

 private:
  bool checked_ = false;
};

class TGroupBox : public TCustomControl {
 public:
  explicit TGroupBox(TComponent* owner);
  bool AcceptsFocus() const override { return false; }
};

}  // namespace vcl
