// The formula editor's methods of "PED05906.rdmOpcioPrBase": a composition's items with their
// abbreviations, and writing the edited formula onto them.

#include <soci/soci.h>

#include <string>
#include <vector>

#include "appserver/ArgumentText.h"
#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/TextFold.h"
#include "pricing/FormulaRules.h"

namespace appserver {

using vcl::Variant;

namespace {

// In the order of GetItemFormPreco, the order the editor checks them in.
constexpr const char* kOrderedItems = " ORDER BY F.CDITFORPRECO";

}  // namespace

Variant RdmOpcioPrBase::GetItemFormPreco(const std::string& branch, std::string& product,
                                         std::string& factor) {
  product = vcl::Trim(product);
  factor = vcl::Trim(factor);
  return Success(run_prepared(
      "GetItemFormPreco",
      {StringField("CDFILIAL", 4), StringField("CDPRODUTO", 10), StringField("CDITFORPRECO", 3),
       StringField("NMITFORPRECO", 50), StringField("IDITFORPRECO", 1),
       StringField("SGITFORPRECO", 2), StringField("DSFORMCALCPRECO", 255),
       FloatField("VRPEFORMPREC")},
      // Every row carries the product's formula: the editor reads it from whichever is current.
      "SELECT F.CDFILIAL, F.CDPRODUTO, F.CDITFORPRECO, I.NMITFORPRECO, I.IDITFORPRECO, "
      "I.SGITFORPRECO, " +
          ProductFormulaSql("F.CDFILIAL", "F.CDPRODUTO", "F.CDFATPRECO") + ", F.VRPEFORMPREC" +
          kCompositionItems + kOrderedItems,
      {branch, product, factor}));
}

Variant RdmOpcioPrBase::SetUpdFormPreco(const std::string& branch, const std::string& product_arg,
                                        const std::string& formula, std::string& factor) {
  // Matched as GetItemFormPreco matches it, which wrote back the codes the editor sends.
  const std::string product = vcl::Trim(product_arg);
  factor = vcl::Trim(factor);
  if (vcl::Utf8Length(formula) > 255) return Failure("Fórmula excede 255 caracteres.");
  WriteTransaction tx(*sql_);
  const std::vector<std::string> abbreviations =
      SelectTexts(*sql_, std::string("SELECT I.SGITFORPRECO") + kCompositionItems + kOrderedItems,
                  {branch, product, factor});
  if (abbreviations.empty()) {
    return Failure("O produto " + VisibleText(TreeCodeOf(*sql_, product)) +
                   " não tem itens de composição nesta filial e fator de ajuste.");
  }
  // The editor's own rules, read against the items stored now: another client (or an editor
  // opened before an item was added) cannot store what the editor would refuse.
  if (const auto fault = FormulaRefusal(formula, abbreviations, true)) {
    return Failure(pricing::FormulaFaultText(*fault));
  }
  soci::indicator formula_ind = soci::i_ok;
  *sql_ << kSetFormula, soci::use(formula, formula_ind), soci::use(branch), soci::use(product),
      soci::use(factor);
  tx.Commit();
  return Success(Variant(vcl::Null));
}

}  // namespace appserver
