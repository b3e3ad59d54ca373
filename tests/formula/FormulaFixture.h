#pragma once
// The formula editor under a user's hands: opened from the composition screen for a product,
// composed with its buttons, and the formula read back from the database.

#include <functional>
#include <string>

#include "formula/Cli_ped05909.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {

using Cli_ped05909::TfrmFormCalcPreco;

class FormulaTest : public CompositionTest {
 protected:
  // The composition screen launched once, its products listed for branch 0001 and factor VAR.
  TfrmCompPrecoProd& Composition() {
    if (composition_ == nullptr) {
      composition_ = &Launch();
      Load(*composition_);
    }
    return *composition_;
  }

  // Opens the editor with the formula button for the product of that row and runs the script
  // in it; a script that leaves it open has it closed (its close handling runs).
  void Edit(int row, const std::function<void(TfrmFormCalcPreco&)>& script) {
    TfrmCompPrecoProd& form = Composition();
    Product(form, row);
    bool ran = false;
    user.OnModal("frmFormCalcPreco", [&](vcl::TCustomForm& dialog) {
      ran = true;
      script(dynamic_cast<TfrmFormCalcPreco&>(dialog));
    });
    user.Click(*form.sbtFormCalcPrec);
    EXPECT_TRUE(ran) << "the editor did not open";
  }

  // The button that writes a token: the product cost, an item (by its abbreviation), a key.
  static vcl::TButton& ButtonFor(TfrmFormCalcPreco& f, const std::string& token) {
    if (token == "PC") return *f.btpCustoProd;
    for (vcl::TButton* b : f.ItemButtons()) {
      if (b->Visible() && b->Hint() == token) return *b;
    }
    auto* key = dynamic_cast<vcl::TButton*>(f.grbBotoes->ChildControls().front());
    for (vcl::TControl* c : f.grbBotoes->ChildControls()) {
      if (c->Caption() == token) key = dynamic_cast<vcl::TButton*>(c);
    }
    EXPECT_EQ(key->Caption(), token) << "no button writes " << token;
    return *key;
  }

  // Clicks the buttons that write the text: two letters are one token, anything else a key.
  void Compose(TfrmFormCalcPreco& f, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const bool letter = std::isalpha(static_cast<unsigned char>(text[i])) != 0;
      user.Click(ButtonFor(f, text.substr(i, letter ? 2 : 1)));
      if (letter) ++i;
    }
  }

  static bool CanConfirm(TfrmFormCalcPreco& f) { return f.sbtConfirmar.Enabled(); }
  static bool CanCancel(TfrmFormCalcPreco& f) { return f.sbtCancelar.Enabled(); }

 private:
  TfrmCompPrecoProd* composition_ = nullptr;
};

}  // namespace screen_testing
