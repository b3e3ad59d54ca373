// The automatic registration of "PED05906.rdmOpcioPrBase": the catalogue look-ups, the formulas
// to copy, and CadastroAutomatico, which writes an item or a formula over a range of products.
// The range is selected once into a temporary table; every check and write is one statement
// over it, so that a registration of the whole catalogue takes no round trip per product.

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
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

// The products of the range as P: of level :n, with a tree code from :a to :b, with costs at
// the branch :f.
const std::string kRangeWhere =
    std::string(" WHERE P.CDNVPRODUTO = :n AND P.CDARVPROD >= :a AND P.CDARVPROD <= :b AND ") +
    kProductHasCosts;

struct Range {
  std::string level, low, high, branch;
};

// "Produto 1010001 (Nome)": how a refusal names the product it is about.
std::string product_label(soci::session& sql, const std::string& product) {
  std::string tree, name;
  sql << "SELECT CDARVPROD, NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = :p", soci::use(product),
      soci::into(tree), soci::into(name);
  return "Produto " + tree + " (" + name + ")";
}

// The first product of the range in tree order; nullopt for an empty range.
std::optional<std::string> first_product(soci::session& sql, const Range& r) {
  std::string product;
  sql << "SELECT P.CDPRODUTO FROM PRODUTO P" << kRangeWhere << " ORDER BY P.CDARVPROD LIMIT 1",
      soci::use(r.level, "n"), soci::use(r.low, "a"), soci::use(r.high, "b"),
      soci::use(r.branch, "f"), soci::into(product);
  if (!sql.got_data()) return std::nullopt;
  return product;
}

// The first product of the range in tree order whose stored total of discount percentages at
// the branch, with this item under this factor set to `percent`, leaves 0 < total <= 100, as
// the composition screen requires of every discount item saved.
std::optional<std::string> discount_total_breaker(soci::session& sql, const Range& r,
                                                  const std::string& factor,
                                                  const std::string& item, double percent) {
  std::string product;
  sql << "SELECT P.CDPRODUTO FROM PRODUTO P LEFT JOIN (SELECT F.CDPRODUTO, "
         "sum(F.VRPEFORMPREC) AS TOTAL, sum(CASE WHEN F.CDFATPRECO = :t AND F.CDITFORPRECO = :i "
         "THEN F.VRPEFORMPREC ELSE 0 END) AS ATUAL FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON "
         "I.CDITFORPRECO = F.CDITFORPRECO WHERE F.CDFILIAL = :f AND I.IDITFORPRECO = 'D' "
         "GROUP BY F.CDPRODUTO) T ON T.CDPRODUTO = P.CDPRODUTO"
      << kRangeWhere
      << " AND NOT (coalesce(T.TOTAL, 0) - coalesce(T.ATUAL, 0) + :v > 0 AND "
         "coalesce(T.TOTAL, 0) - coalesce(T.ATUAL, 0) + :v <= 100) "
         "ORDER BY P.CDARVPROD LIMIT 1",
      soci::use(factor, "t"), soci::use(item, "i"), soci::use(r.branch, "f"),
      soci::use(r.level, "n"), soci::use(r.low, "a"), soci::use(r.high, "b"),
      soci::use(percent, "v"), soci::into(product);
  if (!sql.got_data()) return std::nullopt;
  return product;
}

struct FormulaTargets {
  long long products = 0;  // products of the range with items under the factor
  std::optional<std::pair<std::string, pricing::FormulaFault>> breaker;
};

// Whether the items under the factor of every product of the range let the formula be stored as
// the formula editor stores it (its checks, and only what the price run reads); the first
// product in tree order that does not. The check depends only on the item abbreviations, so each
// distinct set is checked once.
FormulaTargets formula_targets(soci::session& sql, const Range& r, const std::string& factor,
                               const std::string& formula) {
  std::string product, tree, abbreviation;
  soci::statement rows =
      (sql.prepare << "SELECT P.CDPRODUTO, P.CDARVPROD, I.SGITFORPRECO FROM PRODUTO P JOIN "
                      "FORMPRECOPCIO F ON F.CDFILIAL = :f AND F.CDPRODUTO = P.CDPRODUTO AND "
                      "F.CDFATPRECO = :t JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO"
                   << kRangeWhere << " ORDER BY P.CDARVPROD, F.CDITFORPRECO",
       soci::use(r.branch, "f"), soci::use(factor, "t"), soci::use(r.level, "n"),
       soci::use(r.low, "a"), soci::use(r.high, "b"), soci::into(product), soci::into(tree),
       soci::into(abbreviation));
  std::map<std::vector<std::string>, std::optional<pricing::FormulaFault>> checked;
  FormulaTargets out;
  std::string current;
  std::vector<std::string> items;
  const auto close_product = [&] {
    if (current.empty()) return;
    ++out.products;
    auto it = checked.find(items);
    if (it == checked.end()) it = checked.emplace(items, FormulaRefusal(formula, items, true)).first;
    if (it->second && !out.breaker) out.breaker = std::make_pair(current, *it->second);
  };
  if (rows.execute(true)) {
    do {
      if (product != current) {
        close_product();
        current = product;
        items.clear();
      }
      items.push_back(abbreviation);
    } while (rows.fetch());
  }
  close_product();
  return out;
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
      // One row per composition that has a formula: the formula it has, by the one rule.
      "SELECT P.CDARVPROD, P.NMPRODUTO, " +
          ProductFormulaSql("F.CDFILIAL", "F.CDPRODUTO", "F.CDFATPRECO") +
          ", F.CDPRODUTO, F.CDFATPRECO FROM (SELECT DISTINCT CDFILIAL, CDPRODUTO, CDFATPRECO FROM "
          "FORMPRECOPCIO WHERE CDFILIAL = :f AND " +
          FormulaIsSetSql("DSFORMCALCPRECO") +
          ") F JOIN PRODUTO P ON P.CDPRODUTO = F.CDPRODUTO ORDER BY P.CDARVPROD, F.CDFATPRECO",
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

  const Range range{level, *low, *high, branch};
  if (!first_product(*sql_, range)) return Failure("Nenhum produto encontrado na faixa informada.");

  long long changed = 0;
  if (!formula_product.empty()) {
    // Formula mode: the picked product's formula goes onto the items of every product of the
    // range under the screen's factor.
    const std::string source_factor = formula_factor.empty() ? factor : formula_factor;
    const std::string formula = ProductFormulaQuery(*sql_).Run(branch, formula_product, source_factor);
    if (formula.empty()) {
      return Failure("Fórmula do produto " + formula_product + " não encontrada.");
    }
    // No price run may meet a formula that the editor would not store for that product.
    const FormulaTargets targets = formula_targets(*sql_, range, factor, formula);
    if (targets.breaker) {
      return Failure(product_label(*sql_, targets.breaker->first) + ", fórmula \"" + formula +
                     "\": " + pricing::FormulaFaultText(targets.breaker->second));
    }
    if (targets.products == 0) {
      return Failure("Nenhum produto da faixa tem itens de composição neste fator de ajuste.");
    }
    *sql_ << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f AND "
             "CDFATPRECO = :t AND CDPRODUTO IN (SELECT P.CDPRODUTO FROM PRODUTO P"
          << kRangeWhere << ")",
        soci::use(formula, "d"), soci::use(branch, "f"), soci::use(factor, "t"),
        soci::use(range.level, "n"), soci::use(range.low, "a"), soci::use(range.high, "b");
    changed = targets.products;
  } else {
    // Item mode: the item rules of the composition screen hold for every product, or nothing
    // is written.
    if (!IsRegistered(*sql_, Registered::Item, item)) {
      return Failure("Item " + item + " não cadastrado.");
    }
    if (!std::isfinite(percent) || percent == 0) return Failure("Percentual deve ser informado.");
    std::string kind;
    *sql_ << "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :i", soci::use(item),
        soci::into(kind);
    if (kind == "D") {
      if (const auto breaker = discount_total_breaker(*sql_, range, factor, item, percent)) {
        return Failure(product_label(*sql_, *breaker) +
                       ": total do percentual de desconto deve estar entre 1% e 100%");
      }
    } else if (!(percent > 0 && percent <= 100)) {
      return Failure(product_label(*sql_, *first_product(*sql_, range)) +
                     ": percentual deve estar entre 1% e 100%.");
    }

    // One statement for the whole range, streamed from the product index: an item already
    // there gets the new percentage (the key is checked before the other unique constraints,
    // so the number a present row would have had does not matter); a new one gets a single
    // blank as its formula, as on the screen, and a sequence number above every number stored
    // or handed out, made unique by the product's row number counted from the range's first
    // (a range of consecutive rows gets consecutive numbers; those of present rows are
    // skipped).
    long long numbered = 0, stored = 0;
    soci::indicator numbered_ind = soci::i_null, stored_ind = soci::i_null;
    *sql_ << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
        soci::into(numbered, numbered_ind);
    *sql_ << "SELECT max(NRSEQFORMPRECOPCIO) FROM FORMPRECOPCIO", soci::into(stored, stored_ind);
    const long long base = std::max(numbered_ind == soci::i_ok ? numbered : 0,
                                    stored_ind == soci::i_ok ? stored : 0);
    // SQLite numbers the rows by their rowid, which follows the product table's order and is
    // read from the index as it stands; PostgreSQL counts them along the tree codes.
    const bool by_rowid = EngineOf(*sql_) == Engine::Sqlite;
    long long first_row = 1;
    if (by_rowid) {
      *sql_ << "SELECT min(P.rowid) FROM PRODUTO P WHERE P.CDNVPRODUTO = :n AND P.CDARVPROD >= :a "
               "AND P.CDARVPROD <= :b",
          soci::use(range.level, "n"), soci::use(range.low, "a"), soci::use(range.high, "b"),
          soci::into(first_row);
    }
    const long long offset = base - first_row + 1;
    double value = percent;
    soci::statement upsert =
        (sql_->prepare
             << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT :f, P.CDPRODUTO, :t, "
                ":i, :v, ' ', :o + "
             << (by_rowid ? "P.rowid" : "row_number() OVER (ORDER BY P.CDARVPROD)")
             << " FROM PRODUTO P"
             << kRangeWhere
             << " ON CONFLICT (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO) DO UPDATE SET "
                "VRPEFORMPREC = excluded.VRPEFORMPREC",
         soci::use(branch, "f"), soci::use(factor, "t"), soci::use(item, "i"),
         soci::use(value, "v"), soci::use(offset, "o"), soci::use(range.level, "n"),
         soci::use(range.low, "a"), soci::use(range.high, "b"));
    upsert.execute(true);
    changed = upsert.get_affected_rows();
    // The rows just inserted (numbered above the base) of products whose other items carry a
    // formula take that formula. Those products are found through the index of formulas by
    // branch and factor, so a range of products without formulas costs nothing here.
    // (The new rows carry a blank, so the product's formula is that of its other items.)
    *sql_ << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = " +
                 ProductFormulaSql("FORMPRECOPCIO.CDFILIAL", "FORMPRECOPCIO.CDPRODUTO",
                                   "FORMPRECOPCIO.CDFATPRECO") +
                 " WHERE CDFILIAL = :f AND CDFATPRECO = :t AND CDITFORPRECO = :i AND "
                 "NRSEQFORMPRECOPCIO > :s AND CDPRODUTO IN (SELECT O.CDPRODUTO FROM FORMPRECOPCIO O "
                 "WHERE O.CDFILIAL = :f AND O.CDFATPRECO = :t AND " +
                 FormulaIsSetSql("O.DSFORMCALCPRECO") + " AND O.CDITFORPRECO <> :i)",
        soci::use(branch, "f"), soci::use(factor, "t"), soci::use(item, "i"), soci::use(base, "s");
    long long top = 0;
    *sql_ << "SELECT coalesce(max(NRSEQFORMPRECOPCIO), 0) FROM FORMPRECOPCIO", soci::into(top);
    KeepSequenceAhead(*sql_, top);
  }
  tx.Commit();
  spdlog::info("CadastroAutomatico by '{}': {} product(s) at {}/{}", operator_, changed, branch,
               factor);
  return Success(Variant(changed));
}

}  // namespace appserver
