#pragma once
// The registration screen under a user's hands: opened from the composition screen's tool bar,
// as users open it, and driven inside its modal loop.

#include <functional>
#include <optional>
#include <string>

#include "registration/Cli_ped05907.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {

using Cli_ped05907::TfrmCadPercentual;

class RegistrationTest : public CompositionTest {
 protected:
  using Script = std::function<void(TfrmCadPercentual&)>;

  // Opens the registration from `form` and runs the script in it; a script that leaves it open
  // has it closed (cancelled) by the driver. False when it did not open.
  bool Register(TfrmCompPrecoProd& form, const Script& script) {
    bool opened = false;
    user.OnModal("frmCadPercentual", [&](vcl::TCustomForm& dialog) {
      opened = true;
      script(dynamic_cast<TfrmCadPercentual&>(dialog));
    });
    user.Click(*form.sbtCadAutomatico);
    return opened;
  }

  // The composition screen launched with its product list of factor VAR.
  TfrmCompPrecoProd& Composition() {
    TfrmCompPrecoProd& form = Launch();
    Load(form);
    return form;
  }

  // Factor and range typed, each field left as a user leaves it.
  void Range(TfrmCadPercentual& s, const std::string& first, const std::string& last,
             const std::string& factor = "VAR") {
    user.SetText(*s.medCdFatAjuste, factor);
    user.SetText(*s.medProdIni, first);
    user.SetText(*s.medProdFin, last);
  }

  // Item and percentage typed; the focus ends in the percentage.
  void Item(TfrmCadPercentual& s, const std::string& code, const std::string& percent) {
    user.SetText(*s.medCdComp, code);
    user.SetText(*s.nedPercentual, percent);
  }

  // The run, expecting its success box.
  void Confirm(TfrmCadPercentual& s) {
    user.ExpectMessage(vcl::TMsgDlgType::mtInformation,
                       "O cadastramento automático foi realizado com sucesso.");
    user.Click(s.sbtConfirma);
  }

  static std::string Name(const vcl::TWinControl* control) {
    return control != nullptr ? control->Name() : std::string("(none)");
  }
};

}  // namespace screen_testing
