// The automatic registration of "PED05906.rdmOpcioPrBase": the catalogue look-ups, the formulas
// to copy, and CadastroAutomatico, which writes an item or a formula over a range of products.
// The range is selected once into a temporary table; every check and write is one statement
// over it, so that a registration of the whole catalogue takes no round trip per product.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/TextFold.h"
#include "pricing/FormulaRules.h"

namespace appserver {
namespace {

using vcl::Variant;

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_number(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The stored form of a bound as typed: a tree code keeps its letters and digits and may still
// hold the mask's separators. Anything else is no tree code at all.
std::optional<std::string> tree_code(const std::string& text) {
  std::string code;
  for (const char c : vcl::Trim(text)) {
    if (is_ascii_alnum(c)) {
      code += c;
    } else if (c != '.' && c != '-' && c != '/') {
      return std::nullopt;
    }
  }
  return code;
}

std::string bad_bound(const char* which, const std::string& text) {
  return std::string(which) + " inválido: \"" + text +
         "\" não é um código de produto do último nível.";
}

// The products of the range, one row each, for the statements below.
constexpr const char* kRange = "temp.FAIXACADASTRO";

// "Produto 1010001 (Nome)": how a refusal names the product it is about.
std::string product_label(soci::session& sql, const std::string& product) {
  std::string tree, name;
  sql << "SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = :p", soci::use(product),
      soci::into(tree), soci::into(name);
  return "Produto " + tree + " (" + name + ")";
}

// The first product of the range in tree order whose stored total of discount percentages at
// the branch, with this item under this factor set to `percent`, leaves 0 < total <= 100, as
// the composition screen requires of every discount item saved.
std::optional<std::string> discount_total_breaker(soci::session& sql, const std::string& branch,
                                                  const std::string& factor,
                                                  const std::string& item, double percent) {
  std::string product;
  soci::indicator found = soci::i_null;
  sql << "SELECT R.CDPRODUTO FROM " << kRange
      << " R LEFT JOIN (SELECT F.CDPRODUTO, sum(F.VRPEFORMPREC) AS TOTAL, "
         "sum(CASE WHEN F.CDFATPRECO = :t AND F.CDITFORPRECO = :i THEN F.VRPEFORMPREC ELSE 0 "
         "END) AS ATUAL FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
         "WHERE F.CDFILIAL = :f AND I.IDITFORPRECO = 'D' AND F.CDPRODUTO IN (SELECT CDPRODUTO FROM "
      << kRange
      << ") GROUP BY F.CDPRODUTO) T ON T.CDPRODUTO = R.CDPRODUTO "
         "WHERE NOT (coalesce(T.TOTAL, 0) - coalesce(T.ATUAL, 0) + :v > 0 AND "
         "coalesce(T.TOTAL, 0) - coalesce(T.ATUAL, 0) + :w <= 100) "
         "ORDER BY R.CDARVPROD LIMIT 1",
      soci::use(factor, "t"), soci::use(item, "i"), soci::use(branch, "f"),
      soci::use(percent, "v"), soci::use(percent, "w"), soci::into(product, found);
  if (!sql.got_data() || found != soci::i_ok) return std::nullopt;
  return product;
}

// The first product of the range in tree order whose items under the factor do not make the
// formula pass the formula editor's checks; products without items there are left alone. The
// check depends only on the item abbreviations, so each distinct set is checked once.
std::optional<std::pair<std::string, pricing::FormulaFault>> formula_breaker(
    soci::session& sql, const std::string& branch, const std::string& factor,
    const std::string& formula) {
  std::string product, tree, abbreviation;
  soci::statement rows =
      (sql.prepare << "SELECT R.CDPRODUTO, R.CDARVPROD, I.SGITFORPRECO FROM " << kRange
                   << " R JOIN FORMPRECOPCIO F ON F.CDFILIAL = :f AND F.CDPRODUTO = R.CDPRODUTO "
                      "AND F.CDFATPRECO = :t JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
                      "ORDER BY R.CDPRODUTO, F.CDITFORPRECO",
       soci::use(branch, "f"), soci::use(factor, "t"), soci::into(product), soci::into(tree),
       soci::into(abbreviation));
  std::map<std::vector<std::string>, std::optional<pricing::FormulaFault>> checked;
  std::optional<std::pair<std::string, pricing::FormulaFault>> first;
  std::string first_tree;
  std::string current, current_tree;
  std::vector<std::string> items;
  const auto close_product = [&] {
    if (current.empty()) return;
    auto it = checked.find(items);
    if (it == checked.end()) it = checked.emplace(items, pricing::CheckFormula(formula, items)).first;
    if (it->second && (!first || current_tree < first_tree)) {
      first = std::make_pair(current, *it->second);
      first_tree = current_tree;
    }
  };
  if (rows.execute(true)) {
    do {
      if (product != current) {
        close_product();
        current = product;
        current_tree = tree;
        items.clear();
      }
      items.push_back(abbreviation);
    } while (rows.fetch());
  }
  close_product();
  return first;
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
  const std::optional<std::string> low = tree_code(first);
  const std::optional<std::string> high = tree_code(last);
  if (!low) return Failure(bad_bound("Produto inicial", first));
  if (!high) return Failure(bad_bound("Produto final", last));
  if (low->empty() || high->empty()) return Failure("Produto inicial e final devem ser informados.");
  if (*low > *high) return Failure("Produto inicial deve ser menor ou igual ao produto final.");
  const std::string level = vcl::Trim(levels);
  if (!is_number(level)) return Failure("Nível de produto inválido: \"" + levels + "\".");

  WriteTransaction tx(*sql_);
  if (!IsRegistered(*sql_, Registered::Branch, branch)) {
    return Failure("Filial " + branch + " não cadastrada.");
  }
  if (!IsRegistered(*sql_, Registered::Factor, factor)) {
    return Failure("Fator de Ajuste não cadastrado.");
  }
  // The codes of a level all have its width: a bound of another width names no product of it.
  std::string sample;
  *sql_ << "SELECT CDARVPROD FROM PRODUTO WHERE CDNVPRODUTO = :n ORDER BY CDARVPROD LIMIT 1",
      soci::use(level), soci::into(sample);
  if (!sql_->got_data()) return Failure("Nenhum produto encontrado na faixa informada.");
  if (vcl::Utf8Length(*low) != vcl::Utf8Length(sample)) return Failure(bad_bound("Produto inicial", first));
  if (vcl::Utf8Length(*high) != vcl::Utf8Length(sample)) return Failure(bad_bound("Produto final", last));

  const bool formula_mode = !formula_product.empty();
  std::string formula;
  if (formula_mode) {
    const std::string source_factor = formula_factor.empty() ? factor : formula_factor;
    formula = ProductFormulaQuery(*sql_).Run(branch, formula_product, source_factor);
    if (formula.empty()) {
      return Failure("Fórmula do produto " + formula_product + " não encontrada.");
    }
  } else {
    if (!IsRegistered(*sql_, Registered::Item, item)) {
      return Failure("Item " + item + " não cadastrado.");
    }
    if (!std::isfinite(percent) || percent == 0) return Failure("Percentual deve ser informado.");
  }

  *sql_ << "CREATE TEMP TABLE IF NOT EXISTS FAIXACADASTRO (CDPRODUTO VARCHAR(10) NOT NULL "
           "PRIMARY KEY, CDARVPROD VARCHAR(20) NOT NULL)";
  *sql_ << "DELETE FROM " << kRange;
  const std::string low_code = *low, high_code = *high;
  soci::statement fill =
      (sql_->prepare << "INSERT INTO " << kRange
                     << " (CDPRODUTO, CDARVPROD) SELECT P.CDPRODUTO, P.CDARVPROD FROM PRODUTO P "
                        "WHERE P.CDNVPRODUTO = :n AND P.CDARVPROD >= :a AND P.CDARVPROD <= :b AND "
                     << kProductHasCosts,
       soci::use(level), soci::use(low_code), soci::use(high_code), soci::use(branch));
  fill.execute(true);
  const long long in_range = fill.get_affected_rows();
  if (in_range == 0) return Failure("Nenhum produto encontrado na faixa informada.");

  long long changed = 0;
  if (formula_mode) {
    // No price run may meet a formula that the editor would not store for that product.
    if (const auto breaker = formula_breaker(*sql_, branch, factor, formula)) {
      return Failure(product_label(*sql_, breaker->first) + ", fórmula \"" + formula +
                     "\": " + pricing::FormulaFaultText(breaker->second));
    }
    soci::statement update =
        (sql_->prepare << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f AND "
                          "CDFATPRECO = :t AND CDPRODUTO IN (SELECT CDPRODUTO FROM "
                       << kRange << ")",
         soci::use(formula), soci::use(branch), soci::use(factor));
    update.execute(true);
    *sql_ << "SELECT count(DISTINCT F.CDPRODUTO) FROM FORMPRECOPCIO F WHERE F.CDFILIAL = :f AND "
             "F.CDFATPRECO = :t AND F.CDPRODUTO IN (SELECT CDPRODUTO FROM "
          << kRange << ")",
        soci::use(branch), soci::use(factor), soci::into(changed);
    if (changed == 0) {
      return Failure("Nenhum produto da faixa tem itens de composição neste fator de ajuste.");
    }
  } else {
    // The item rules of the composition screen hold for every product, or nothing is written.
    std::string kind;
    *sql_ << "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :i", soci::use(item),
        soci::into(kind);
    if (kind == "D") {
      if (const auto breaker = discount_total_breaker(*sql_, branch, factor, item, percent)) {
        return Failure(product_label(*sql_, *breaker) +
                       ": total do percentual de desconto deve estar entre 1% e 100%");
      }
    } else if (!(percent > 0 && percent <= 100)) {
      std::string product;
      *sql_ << "SELECT CDPRODUTO FROM " << kRange << " ORDER BY CDARVPROD LIMIT 1",
          soci::into(product);
      return Failure(product_label(*sql_, product) +
                     ": percentual deve estar entre 1% e 100%.");
    }

    // An item already there gets the new percentage.
    double value = percent;
    soci::statement update =
        (sql_->prepare << "UPDATE FORMPRECOPCIO SET VRPEFORMPREC = :v WHERE CDFILIAL = :f AND "
                          "CDFATPRECO = :t AND CDITFORPRECO = :i AND CDPRODUTO IN (SELECT "
                          "CDPRODUTO FROM "
                       << kRange << ")",
         soci::use(value), soci::use(branch), soci::use(factor), soci::use(item));
    update.execute(true);

    // A new one carries the formula of the product's other items (a single blank when none,
    // as on the screen), numbered in tree order from the sequence; no number is wasted.
    const std::string missing_rows =
        std::string(" FROM ") + kRange +
        " R WHERE NOT EXISTS (SELECT 1 FROM FORMPRECOPCIO F WHERE F.CDFILIAL = :f AND "
        "F.CDPRODUTO = R.CDPRODUTO AND F.CDFATPRECO = :t AND F.CDITFORPRECO = :i)";
    long long missing = 0;
    *sql_ << "SELECT count(*)" << missing_rows, soci::use(branch, "f"), soci::use(factor, "t"),
        soci::use(item, "i"), soci::into(missing);
    if (missing > 0) {
      const long long base = NextSequence(*sql_) - 1;
      *sql_ << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
               "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT :f, R.CDPRODUTO, :t, "
               ":i, :v, coalesce((SELECT O.DSFORMCALCPRECO FROM FORMPRECOPCIO O WHERE "
               "O.CDFILIAL = :f AND O.CDPRODUTO = R.CDPRODUTO AND O.CDFATPRECO = :t AND "
               "O.DSFORMCALCPRECO IS NOT NULL AND trim(O.DSFORMCALCPRECO) <> '' ORDER BY "
               "O.CDITFORPRECO LIMIT 1), ' '), :s + row_number() OVER (ORDER BY R.CDARVPROD)"
            << missing_rows,
          soci::use(branch, "f"), soci::use(factor, "t"), soci::use(item, "i"),
          soci::use(value, "v"), soci::use(base, "s");
      KeepSequenceAhead(*sql_, base + missing);
    }
    changed = in_range;
  }
  *sql_ << "DELETE FROM " << kRange;
  tx.Commit();
  spdlog::info("CadastroAutomatico by '{}': {} product(s) at {}/{}", operator_, changed, branch,
               factor);
  return Success(Variant(changed));
}

}  // namespace appserver
