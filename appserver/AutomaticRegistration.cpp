// The automatic registration. The range is selected by one condition that every check and write
// repeats, so that a registration of the whole catalogue takes no round trip per product.

#include "appserver/AutomaticRegistration.h"

#include <soci/soci.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appserver/ArgumentText.h"
#include "appserver/Database.h"
#include "appserver/PriceJournal.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/DateUtils.h"
#include "platform/TextFold.h"
#include "pricing/FormulaRules.h"
#include "pricing/Percentage.h"

namespace appserver {
namespace {

std::string bad_bound(const char* which, const std::string& text) {
  return std::string(which) + " inválido: \"" + VisibleText(text) +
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

// The percentage rule over an SQL expression.
std::string valid_percentage_sql(const std::string& expression) {
  const auto number = [](double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
  };
  return "(" + expression + " > " + number(pricing::kPercentageAbove) + " AND " + expression +
         " <= " + number(pricing::kPercentageAtMost) + ")";
}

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
// the branch, with this item under this factor set to `percent`, breaks the percentage rule, as
// the composition screen checks it for every discount item saved.
std::optional<std::string> discount_total_breaker(soci::session& sql, const Range& r,
                                                  const std::string& factor,
                                                  const std::string& item, double percent) {
  std::string product;
  sql << "SELECT P.CDPRODUTO FROM PRODUTO P LEFT JOIN (SELECT F.CDPRODUTO, "
         "sum(F.VRPEFORMPREC) AS TOTAL, sum(CASE WHEN F.CDFATPRECO = :t AND F.CDITFORPRECO = :i "
         "THEN F.VRPEFORMPREC ELSE 0 END) AS ATUAL FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON "
         "I.CDITFORPRECO = F.CDITFORPRECO WHERE F.CDFILIAL = :f AND I.IDITFORPRECO = 'D' "
         "GROUP BY F.CDPRODUTO) T ON T.CDPRODUTO = P.CDPRODUTO"
      << kRangeWhere << " AND NOT "
      << valid_percentage_sql("(coalesce(T.TOTAL, 0) - coalesce(T.ATUAL, 0) + :v)")
      << " ORDER BY P.CDARVPROD LIMIT 1",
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

// The products of the range: its bounds as tree codes of the request's level, that level's
// products between them with costs at the branch. Refused without a read when the bounds
// cannot be tree codes.
std::optional<std::string> bounds_refusal(const RegistrationRequest& r, Range& range) {
  const std::optional<std::string> low = RangeBoundCode(r.first);
  const std::optional<std::string> high = RangeBoundCode(r.last);
  if (!low) return bad_bound("Produto inicial", r.first);
  if (!high) return bad_bound("Produto final", r.last);
  if (low->empty() || high->empty()) return "Produto inicial e final devem ser informados.";
  if (*low > *high) return "Produto inicial deve ser menor ou igual ao produto final.";
  const std::optional<std::string> level = RangeLevel(r.levels);
  if (!level || level->empty()) return "Nível de produto inválido: \"" + VisibleText(r.levels) + "\".";
  range = Range{*level, *low, *high, r.branch};
  return std::nullopt;
}

// What the range must be in the database: branch and factor registered, bounds as wide as the
// level's codes, a product in it.
std::optional<std::string> range_refusal(soci::session& sql, const RegistrationRequest& r,
                                         const Range& range) {
  if (!IsRegistered(sql, Registered::Branch, r.branch)) {
    return "Filial " + VisibleText(r.branch) + " não cadastrada.";
  }
  if (!IsRegistered(sql, Registered::Factor, r.factor)) return "Fator de Ajuste não cadastrado.";
  // The codes of a level all have its width: a bound of another width names no product of it.
  std::string sample;
  sql << "SELECT CDARVPROD FROM PRODUTO WHERE CDNVPRODUTO = :n ORDER BY CDARVPROD LIMIT 1",
      soci::use(range.level), soci::into(sample);
  if (!sql.got_data()) return "Nenhum produto encontrado na faixa informada.";
  if (vcl::Utf8Length(range.low) != vcl::Utf8Length(sample)) return bad_bound("Produto inicial", r.first);
  if (vcl::Utf8Length(range.high) != vcl::Utf8Length(sample)) return bad_bound("Produto final", r.last);
  if (!first_product(sql, range)) return "Nenhum produto encontrado na faixa informada.";
  return std::nullopt;
}

RegistrationOutcome refused(std::string message) { return {std::move(message), 0}; }

// What the journal says a registration wrote: "Item 001 a 2,5% de 1010001 a 1010020 (nível 3)",
// "Fórmula do produto 0000000030 (fator 001) de 1010001 a 1010020 (nível 3)".
std::string journal_description(const RegistrationRequest& r, const Range& range) {
  const std::string where = " de " + range.low + " a " + range.high + " (nível " + range.level + ")";
  std::string text;
  if (r.formula_product.empty()) {
    char number[32];
    std::string percent(number, std::to_chars(number, number + sizeof(number), r.percent).ptr);
    std::replace(percent.begin(), percent.end(), '.', ',');
    text = "Item " + r.item + " a " + percent + "%" + where;
  } else {
    text = "Fórmula do produto " + r.formula_product + " (fator " +
           (r.formula_factor.empty() ? r.factor : r.formula_factor) + ")" + where;
  }
  // The column holds 255 characters; a cut never falls inside a character.
  if (vcl::Utf8Length(text) > 255) text.resize(vcl::Utf8Offset(text, 255));
  return text;
}

// Formula mode: the picked product's formula goes onto the items of every product of the range
// under the request's factor.
RegistrationOutcome register_formula(soci::session& sql, const RegistrationRequest& r,
                                     const Range& range) {
  const std::string source_factor = r.formula_factor.empty() ? r.factor : r.formula_factor;
  const std::string formula = ProductFormulaQuery(sql).Run(r.branch, r.formula_product, source_factor);
  if (formula.empty()) {
    return refused("Fórmula do produto " + VisibleText(r.formula_product) + " não encontrada.");
  }
  // No price run may meet a formula that the editor would not store for that product.
  const FormulaTargets targets = formula_targets(sql, range, r.factor, formula);
  if (targets.breaker) {
    return refused(product_label(sql, targets.breaker->first) + ", fórmula \"" + formula +
                   "\": " + pricing::FormulaFaultText(targets.breaker->second));
  }
  if (targets.products == 0) {
    return refused("Nenhum produto da faixa tem itens de composição neste fator de ajuste.");
  }
  sql << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f AND "
         "CDFATPRECO = :t AND CDPRODUTO IN (SELECT P.CDPRODUTO FROM PRODUTO P"
      << kRangeWhere << ")",
      soci::use(formula, "d"), soci::use(r.branch, "f"), soci::use(r.factor, "t"),
      soci::use(range.level, "n"), soci::use(range.low, "a"), soci::use(range.high, "b");
  return {std::nullopt, targets.products};
}

// Item mode: the item rules of the composition screen hold for every product, or nothing is
// written.
RegistrationOutcome register_item(soci::session& sql, const RegistrationRequest& r,
                                  const Range& range) {
  const std::string& item = r.item;
  const double percent = r.percent;
  if (!IsRegistered(sql, Registered::Item, item)) {
    return refused("Item " + VisibleText(item) + " não cadastrado.");
  }
  if (!std::isfinite(percent) || percent == 0) return refused("Percentual deve ser informado.");
  std::string kind;
  sql << "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :i", soci::use(item),
      soci::into(kind);
  if (kind == "D") {
    if (const auto breaker = discount_total_breaker(sql, range, r.factor, item, percent)) {
      return refused(product_label(sql, *breaker) +
                     ": total do percentual de desconto deve estar entre 1% e 100%");
    }
  } else if (!pricing::IsValidPercentage(percent)) {
    return refused(product_label(sql, *first_product(sql, range)) +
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
  sql << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
      soci::into(numbered, numbered_ind);
  sql << "SELECT max(NRSEQFORMPRECOPCIO) FROM FORMPRECOPCIO", soci::into(stored, stored_ind);
  const long long base = std::max(numbered_ind == soci::i_ok ? numbered : 0,
                                  stored_ind == soci::i_ok ? stored : 0);
  // SQLite numbers the rows by their rowid, which follows the product table's order and is
  // read from the index as it stands; PostgreSQL counts them along the tree codes.
  const bool by_rowid = EngineOf(sql) == Engine::Sqlite;
  long long first_row = 1;
  if (by_rowid) {
    sql << "SELECT min(P.rowid) FROM PRODUTO P WHERE P.CDNVPRODUTO = :n AND P.CDARVPROD >= :a "
           "AND P.CDARVPROD <= :b",
        soci::use(range.level, "n"), soci::use(range.low, "a"), soci::use(range.high, "b"),
        soci::into(first_row);
  }
  const long long offset = base - first_row + 1;
  double value = percent;
  soci::statement upsert =
      (sql.prepare << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                      "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT :f, P.CDPRODUTO, :t, "
                      ":i, :v, ' ', :o + "
                   << (by_rowid ? "P.rowid" : "row_number() OVER (ORDER BY P.CDARVPROD)")
                   << " FROM PRODUTO P" << kRangeWhere
                   << " ON CONFLICT (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO) DO UPDATE SET "
                      "VRPEFORMPREC = excluded.VRPEFORMPREC",
       soci::use(r.branch, "f"), soci::use(r.factor, "t"), soci::use(item, "i"),
       soci::use(value, "v"), soci::use(offset, "o"), soci::use(range.level, "n"),
       soci::use(range.low, "a"), soci::use(range.high, "b"));
  upsert.execute(true);
  const long long changed = upsert.get_affected_rows();
  // The rows just inserted (numbered above the base) of products whose other items carry a
  // formula take that formula. Those products are found through the index of formulas by
  // branch and factor, so a range of products without formulas costs nothing here.
  // (The new rows carry a blank, so the product's formula is that of its other items.)
  sql << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = " +
             ProductFormulaSql("FORMPRECOPCIO.CDFILIAL", "FORMPRECOPCIO.CDPRODUTO",
                               "FORMPRECOPCIO.CDFATPRECO") +
             " WHERE CDFILIAL = :f AND CDFATPRECO = :t AND CDITFORPRECO = :i AND "
             "NRSEQFORMPRECOPCIO > :s AND CDPRODUTO IN (SELECT O.CDPRODUTO FROM FORMPRECOPCIO O "
             "WHERE O.CDFILIAL = :f AND O.CDFATPRECO = :t AND " +
             FormulaIsSetSql("O.DSFORMCALCPRECO") + " AND O.CDITFORPRECO <> :i)",
      soci::use(r.branch, "f"), soci::use(r.factor, "t"), soci::use(item, "i"), soci::use(base, "s");
  long long top = 0;
  sql << "SELECT coalesce(max(NRSEQFORMPRECOPCIO), 0) FROM FORMPRECOPCIO", soci::into(top);
  KeepSequenceAhead(sql, top);
  return {std::nullopt, changed};
}

}  // namespace

RegistrationOutcome RegisterRange(soci::session& sql, const RegistrationRequest& request) {
  const vcl::TDateTime started = vcl::Now();
  Range range;
  if (auto refusal = bounds_refusal(request, range)) return refused(std::move(*refusal));
  WriteTransaction tx(sql);
  if (auto refusal = range_refusal(sql, request, range)) return refused(std::move(*refusal));
  RegistrationOutcome outcome = request.formula_product.empty() ? register_item(sql, request, range)
                                                                : register_formula(sql, request, range);
  if (outcome.refusal) return outcome;
  JournalEntry entry;
  entry.kind = JournalKind::Registration;
  entry.branch = request.branch;
  entry.factor = request.factor;
  entry.operator_code = request.operator_code;
  entry.description = journal_description(request, range);
  entry.started = started;
  CloseJournalEntry(sql, OpenJournalEntry(sql, entry), outcome.changed, 0, 0);
  tx.Commit();
  return outcome;
}

}  // namespace appserver
