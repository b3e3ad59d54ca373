#pragma once
// Checks of a product code typed on a screen, given the branch it is used for.

#include <string>

namespace Lib00210 {

// Refuses, through Consiste::MensErro (shown, then vcl::EAbort): an empty branch
// ("Filial deve ser informada."), a typed code that is not blank while the checked code is
// empty ("Código inválido."). Whether a product has the code is the screen's own test, so a
// well-formed code of no product passes. `typed` is the field's text, `checked` the code as
// Tabvalid::ValidEx left it.
void Validacao_Produto(const std::string& branch, const std::string& typed, const std::string& checked);

}  // namespace Lib00210
