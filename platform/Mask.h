#pragma once
// The masked edit: typing follows the edit mask; Text is the stored form.

#include <string>

#include "platform/EditMask.h"
#include "platform/StdCtrls.h"

namespace vcl {

class TMaskEdit : public TCustomEdit {
 public:
  explicit TMaskEdit(TComponent* owner);
  const std::string& EditMask() const { return edit_mask_; }
  void SetEditMask(std::string mask);
  // With a mask: the stored text (literals dropped unless the mask keeps them, unfilled
  // positions dropped). Without: the plain text.
  std::string Text() const override;
  // Accepts the stored form (or the shown form) and shows it through the mask.
  void SetText(std::string v) override;
  // What the box shows, literals and blanks included.
  std::string EditText() const;
  bool IsMasked() const { return !edit_mask_.empty(); }

 protected:
  bool InsertTyped(char32_t ch) override;
  bool EraseBack() override;
  bool EraseForward() override;

 private:
  // What the box shows with the selected slots emptied.
  std::string blank_selection(const TEditMask& mask) const;
  // Puts what an edit through the mask made into the box, text and caret; true when the text
  // changed, which is then heard (OnChange).
  bool show_edit(const TEditMask::EditResult& edit);
  std::string edit_mask_;
};

}  // namespace vcl
