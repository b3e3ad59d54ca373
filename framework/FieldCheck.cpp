#include "FieldCheck.h"

#include "Consiste.h"
#include "TMessages.h"
#include "platform/Controls.h"

namespace frm {

void CheckField(vcl::TWinControl& field, bool required, const TMessages& messages,
                const std::string& empty_key, const std::function<void()>& check) {
  try {
    if (Consiste::EmptyString(field.Text())) {
      if (!required) return;
      field.SetFocus();
      Consiste::MensErro(messages.Msg(empty_key), true);
    }
    check();
  } catch (...) {
    field.SetFocus();
    throw;
  }
}

}  // namespace frm
