// The automatic registration of "PED05906.rdmOpcioPrBase": the catalogue look-ups, the formulas
// to copy, and CadastroAutomatico, which writes an item or a formula over a range of products.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/TextFold.h"

namespace appserver {
namespace {

using vcl::Variant;

// Tree codes as typed may still hold mask literals; stored codes have none.
std::string tree_code(const std::string& text) {
  std::string code;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) code += c;
  }
  return code;
}

}  // namespace

Variant RdmOpcioPrBase::GetComp() {
  return Success(run_prepared("GetComp", CatalogueFields(), kCatalogue, {}));
}

Variant RdmOpcioPrBase::GetVdComp(const std::string& code) {
  return Success(run_prepared(
      "GetVdComp", CatalogueFields(),
      "SELECT CDITFORPRECO, NMITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c", {code}));
}

Variant RdmOpcioPrBase::GetPesqForm(const std::string& branch) {
  return Success(SelectPacket(
      *sql_,
      {StringField("CDARVPROD", 20), StringField("NMPRODUTO", 50), StringField("DSFORMCALCPRECO", 255),
       StringField("CDPRODUTO", 10), StringField("CDFATPRECO", 3)},
      "SELECT P.CDARVPROD, P.NMPRODUTO, F.DSFORMCALCPRECO, F.CDPRODUTO, F.CDFATPRECO "
      "FROM (SELECT DISTINCT CDPRODUTO, CDFATPRECO, DSFORMCALCPRECO FROM FORMPRECOPCIO "
      "WHERE CDFILIAL = :f AND DSFORMCALCPRECO IS NOT NULL AND trim(DSFORMCALCPRECO) <> '') F "
      "JOIN PRODUTO P ON P.CDPRODUTO = F.CDPRODUTO ORDER BY P.CDARVPROD, F.CDFATPRECO",
      branch));
}

Variant RdmOpcioPrBase::CadastroAutomatico(const std::string& branch, const std::string& levels,
                                           const std::string& first, const std::string& last,
                                           const std::string& item, double percent,
                                           const std::string& formula_product,
                                           const std::string& factor,
                                           const std::string& formula_factor) {
  const std::string low = tree_code(first);
  const std::string high = tree_code(last);
  if (low.empty() || high.empty()) return Failure("Produto inicial e final devem ser informados.");
  if (low > high) return Failure("Produto inicial deve ser menor que o produto final.");

  WriteTransaction tx(*sql_);
  if (!IsRegistered(*sql_, Registered::Branch, branch)) {
    return Failure("Filial " + branch + " não cadastrada.");
  }
  if (!IsRegistered(*sql_, Registered::Factor, factor)) {
    return Failure("Fator de Ajuste não cadastrado.");
  }
  const std::vector<std::string> products =
      SelectTexts(*sql_,
                  std::string("SELECT P.CDPRODUTO FROM PRODUTO P WHERE P.CDNVPRODUTO = :n AND "
                              "P.CDARVPROD >= :a AND P.CDARVPROD <= :b AND ") +
                      kProductHasCosts + " ORDER BY P.CDARVPROD",
                  {vcl::Trim(levels), low, high, branch});
  if (products.empty()) return Failure("Nenhum produto encontrado na faixa informada.");

  ProductFormulaQuery product_formula(*sql_);
  long long changed = 0;
  std::string product;
  if (!formula_product.empty()) {
    // Formula mode: the picked product's formula goes onto the items of every product of the
    // range under the screen's factor.
    const std::string source_factor = formula_factor.empty() ? factor : formula_factor;
    const std::string formula = product_formula.Run(branch, formula_product, source_factor);
    if (formula.empty()) {
      return Failure("Fórmula do produto " + formula_product + " não encontrada.");
    }
    soci::indicator formula_ind = soci::i_ok;
    soci::statement update = (sql_->prepare << kSetFormula, soci::use(formula, formula_ind),
                              soci::use(branch), soci::use(product), soci::use(factor));
    for (const auto& code : products) {
      product = code;
      update.execute(true);
      if (update.get_affected_rows() > 0) ++changed;
    }
    if (changed == 0) {
      return Failure("Nenhum produto da faixa tem itens de composição neste fator de ajuste.");
    }
  } else {
    // Item mode: the item with its percentage for every product; an item already there gets
    // the new percentage, a new one carries the formula of the product's other items.
    if (!IsRegistered(*sql_, Registered::Item, item)) {
      return Failure("Item " + item + " não cadastrado.");
    }
    if (!std::isfinite(percent) || percent == 0) return Failure("Percentual deve ser informado.");
    long long seq = 0;  // numbered as the first insert needs one, so none is wasted
    std::string formula;
    soci::indicator formula_ind = soci::i_ok;
    double value = percent;
    soci::statement update =
        (sql_->prepare << "UPDATE FORMPRECOPCIO SET VRPEFORMPREC = :v WHERE CDFILIAL = :f AND "
                          "CDPRODUTO = :p AND CDFATPRECO = :t AND CDITFORPRECO = :i",
         soci::use(value), soci::use(branch), soci::use(product), soci::use(factor),
         soci::use(item));
    soci::statement insert =
        (sql_->prepare << kInsertItem, soci::use(branch), soci::use(product), soci::use(factor),
         soci::use(item), soci::use(value), soci::use(formula, formula_ind), soci::use(seq));
    for (const auto& code : products) {
      product = code;
      update.execute(true);
      if (update.get_affected_rows() == 0) {
        const std::string carried = product_formula.Run(branch, product, factor);
        // A first item gets a single blank, as on the screen.
        formula = carried.empty() ? " " : carried;
        seq = seq == 0 ? NextSequence(*sql_) : seq + 1;
        insert.execute(true);
      }
      ++changed;
    }
    if (seq != 0) KeepSequenceAhead(*sql_, seq);
  }
  tx.Commit();
  spdlog::info("CadastroAutomatico by '{}': {} product(s) at {}/{}", operator_, changed, branch,
               factor);
  return Success(Variant(changed));
}

}  // namespace appserver
