// The formula editor's methods of "PED05906.rdmOpcioPrBase": a composition's items with their
// abbreviations, writing the edited formula onto them, and what the editor's price preview
// evaluates.

#include <soci/soci.h>

#include <optional>
#include <string>
#include <vector>

#include "appserver/ArgumentText.h"
#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/PriceRun.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/TextFold.h"
#include "pricing/FormulaRules.h"

namespace appserver {

using vcl::TDataPacket;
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

Variant RdmOpcioPrBase::GetPrevisaoFormula(const std::string& branch, const std::string& product_arg,
                                           std::string& factor) {
  // Matched as GetItemFormPreco matches them.
  const std::string product = vcl::Trim(product_arg);
  factor = vcl::Trim(factor);

  // The product's cost of each kind at the branch, from the column the price run reads for it:
  // no row is no cost.
  const auto cost_of = [&](CostKind kind) {
    double cost = 0;
    *sql_ << std::string("SELECT ") + CostColumn(kind) +
                 " FROM CUSTOPRODUTO WHERE CDFILIAL = :f AND CDPRODUTO = :p",
        soci::into(cost), soci::use(branch), soci::use(product);
    return sql_->got_data() ? Variant(cost) : Variant(vcl::Null);
  };
  // Every cost type that has a cost per product, in the cost-type list's order, and the cost a
  // run takes when no type was chosen (an empty code); a type with no cost column is left out,
  // as a run refuses it.
  TDataPacket cost_types;
  cost_types.Fields = {StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50),
                       FloatField("VRCUSTO")};
  const TDataPacket types = SelectPacket(
      *sql_, {StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50)},
      "SELECT CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY NRTIPOCUSTO");
  for (const vcl::PacketRow& type : types.Rows) {
    if (const std::optional<CostKind> kind = CostKindOf(vcl::VarToStr(type[0]))) {
      cost_types.Rows.push_back({type[0], type[1], cost_of(*kind)});
    }
  }
  cost_types.Rows.push_back({std::string(), Variant(vcl::Null), cost_of(*CostKindOf(""))});

  // The composition's items under the factor with their abbreviations, as the run reads them.
  const TDataPacket items = SelectPacket(
      *sql_,
      {StringField("CDITFORPRECO", 3), StringField("SGITFORPRECO", 2), FloatField("VRPEFORMPREC")},
      std::string("SELECT F.CDITFORPRECO, I.SGITFORPRECO, F.VRPEFORMPREC") + kCompositionItems +
          kOrderedItems,
      branch, product, factor);
  // The bases a run stores its one price at when none is chosen.
  const TDataPacket bases = SelectPacket(
      *sql_, {StringField("CDPRECOBASE", 2), StringField("DSPRECOBASE", 30)},
      "SELECT CDPRECOBASE, DSPRECOBASE FROM PRECOBASE ORDER BY CDPRECOBASE");
  return Success(vcl::VarArrayOf({vcl::PacketToVariant(cost_types), vcl::PacketToVariant(items),
                                  vcl::PacketToVariant(bases)}));
}

}  // namespace appserver
