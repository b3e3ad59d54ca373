/*
 * Runs the blank test and the caller's check inside one OnFailure, so an exception from either
 * puts the focus back in the field; a blank optional field returns before the check.
 */
#include "FieldCheck.h"

#include "Consiste.h"
#include "TMessages.h"
#include "platform/Controls.h"
#include "platform/ScopeGuard.h"

namespace frm {

void CheckField(vcl::TWinControl& field, bool required, const TMessages& messages,
                const std::string& empty_key, const std::function<void()>& check) {
  const auto run_checks = [&] {
    if (Consiste::EmptyString(field.Text())) {
      if (!required) return;
      field.SetFocus();
      Consiste::MensErro(messages.Msg(empty_key), true);
    }
    check();
  };
  vcl::OnFailure(run_checks, [&] { field.SetFocus(); });
}

}  // namespace frm
