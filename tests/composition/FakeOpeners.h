#pragma once
// Openers that open nothing and keep what they were asked: for a test program that links the
// screen under test without the screens it opens.

#include <string>
#include <vector>

#include "platform/Variant.h"
#include "unit/Openers.h"

namespace screen_testing {

// What the fake openers were asked since FakeOpeners made them, a line a call:
// "CriaCalcPrecProd 0001 02 Null", "CriaCalcPreco 0000000004", "criaCadAutomatico", "CriaErros",
// "CriaSimulaCalcPreco", "CriaHistPreco 0001 0000000004 1010004 02", "CriaCalcRealizados".
inline std::vector<std::string>& OpenedScreens() {
  static std::vector<std::string> calls;
  return calls;
}

inline unit::Openers FakeOpeners() {
  OpenedScreens().clear();
  unit::Openers openers;
  openers.criaCadAutomatico = [] { OpenedScreens().push_back("criaCadAutomatico"); };
  openers.CriaCalcPrecProd = [](const std::string& filial, const std::string& tipo_custo,
                                const vcl::Variant& dados) {
    OpenedScreens().push_back("CriaCalcPrecProd " + filial + " " + tipo_custo + " " +
                              (dados.IsNull() ? std::string("Null") : dados.TypeName()));
  };
  openers.CriaCalcPreco = [](const std::string& produto) {
    OpenedScreens().push_back("CriaCalcPreco " + produto);
  };
  openers.CriaErros = [](const vcl::Variant&) { OpenedScreens().push_back("CriaErros"); };
  openers.CriaSimulaCalcPreco = [](const unit::RevisaoPrecos&) {
    OpenedScreens().push_back("CriaSimulaCalcPreco");
    return false;
  };
  openers.CriaHistPreco = [](const unit::HistoricoPreco& h) {
    OpenedScreens().push_back("CriaHistPreco " + h.filial + " " + h.produto + " " + h.arvore + " " +
                              h.tipo_custo);
  };
  openers.CriaCalcRealizados = [] { OpenedScreens().push_back("CriaCalcRealizados"); };
  return openers;
}

}  // namespace screen_testing
