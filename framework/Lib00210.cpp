/*
 * Tests the branch before the code; a failed test shows its message and aborts, so one call shows
 * at most one box.
 */
#include "Lib00210.h"

#include "Consiste.h"

namespace Lib00210 {

void Validacao_Produto(const std::string& branch, const std::string& typed, const std::string& checked) {
  if (Consiste::EmptyString(branch)) Consiste::MensErro("Filial deve ser informada.", true);
  if (!Consiste::EmptyString(typed) && Consiste::EmptyString(checked)) Consiste::MensErro("Código inválido.", true);
}

}  // namespace Lib00210
