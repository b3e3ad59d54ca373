#pragma once
// A key of the formula editor's keypad, Apagar among them: clicked, it does its work and gives
// the focus back to where it was, so that the box with its caret, or the button the user was on,
// keeps the keyboard. Pressed from the keyboard it already has the focus and keeps it.

#include "platform/Forms.h"

namespace Cli_ped05909 {

template <class Botao>
class TTecla : public Botao {
 public:
  using Botao::Botao;

  void Click() override {
    vcl::TCustomForm* const form = this->Form();
    vcl::TWinControl* const antes = form != nullptr ? form->ActiveControl() : nullptr;
    Botao::Click();  // a plain button takes the focus first
    if (antes != nullptr && antes != this && form->ActiveControl() == this && antes->CanFocus()) {
      antes->SetFocus();
    }
  }
};

}  // namespace Cli_ped05909
