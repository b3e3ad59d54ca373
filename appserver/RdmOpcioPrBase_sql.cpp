/*
 * Runs or builds the SQL that the module's subjects share: checks of registered codes, the
 * composition sequence and the choice of a product's formula. FormulaIsSetSql feeds
 * ProductFormulaSql, which ProductFormulaQuery prepares for repeated use; FormulaIsSet repeats
 * that test in C++, so both must change together. Statements run on the caller's session and
 * nothing here commits, so the transaction stays the caller's.
 */
#include "appserver/RdmOpcioPrBase_sql.h"

#include <map>
#include <optional>

#include "appserver/PacketQuery.h"
#include "pricing/FormulaEvaluator.h"

namespace appserver {
namespace {

// An absent row gives nullopt rather than 0, which is how NextSequence knows it must create the
// row.
std::optional<long long> read_sequence(soci::session& sql) {
  long long value = 0;
  sql << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'", soci::into(value);
  if (!sql.got_data()) return std::nullopt;
  return value;
}

const char* registered_query(Registered table) {
  switch (table) {
    case Registered::Item:
      return "SELECT 1 FROM ITFORPRECO WHERE CDITFORPRECO = :c";
    case Registered::Branch:
      return "SELECT 1 FROM FILIAL WHERE CDFILIAL = :c";
    case Registered::Product:
      return "SELECT 1 FROM PRODUTO WHERE CDPRODUTO = :c";
    case Registered::Factor:
      return "SELECT 1 FROM FATORPRECO WHERE CDFATPRECO = :c";
  }
  return "";
}

}  // namespace

std::vector<vcl::TFieldDefData> CatalogueFields() {
  return {StringField("CDITFORPRECO", 3), StringField("NMITFORPRECO", 50)};
}

bool IsRegistered(soci::session& sql, Registered table, const std::string& code) {
  int one = 0;
  sql << registered_query(table), soci::use(code), soci::into(one);
  return sql.got_data();
}

// With NRULTIMO 40 and a stored 57 the result is 58; with nothing stored above 40, max is NULL and
// coalesce falls back to 40, giving 41.
long long NextSequence(soci::session& sql) {
  // The row stays locked until the transaction ends: no other writer, of this server or
  // another, takes the same number.
  sql << "UPDATE SEQUENCIA SET NRULTIMO = coalesce((SELECT max(F.NRSEQFORMPRECOPCIO) FROM "
         "FORMPRECOPCIO F WHERE F.NRSEQFORMPRECOPCIO > SEQUENCIA.NRULTIMO), NRULTIMO) + 1 "
         "WHERE NMSEQUENCIA = 'FORMPRECOPCIO'";
  std::optional<long long> next = read_sequence(sql);
  // The UPDATE touched nothing because the row is absent: it is created one past the highest
  // stored number, or at 1 for an empty table.
  if (!next) {
    sql << "INSERT INTO SEQUENCIA (NMSEQUENCIA, NRULTIMO) SELECT 'FORMPRECOPCIO', "
           "coalesce(max(NRSEQFORMPRECOPCIO), 0) + 1 FROM FORMPRECOPCIO";
    next = read_sequence(sql);
  }
  return next.value_or(0);
}

// Moves forward only: 50 raises an NRULTIMO of 45 to 50, but leaves 60 alone.
void KeepSequenceAhead(soci::session& sql, long long seq) {
  sql << "UPDATE SEQUENCIA SET NRULTIMO = :s WHERE NMSEQUENCIA = 'FORMPRECOPCIO' AND NRULTIMO < :s",
      soci::use(seq, "s");
}

std::vector<std::string> SelectTexts(soci::session& sql, const std::string& text,
                                     const std::vector<std::string>& params) {
  soci::statement st(sql);
  // The binds refer to these strings until the statement has executed, so the vector must not grow
  // or go away before then.
  std::vector<std::string> bound = params;
  std::string value;
  soci::indicator ind = soci::i_ok;
  for (auto& p : bound) st.exchange(soci::use(p));
  st.exchange(soci::into(value, ind));
  st.alloc();
  st.prepare(text);
  st.define_and_bind();
  std::vector<std::string> values;
  // execute(true) already fetches the first row, hence the do-while: a plain fetch loop would skip
  // it.
  if (st.execute(true)) {
    do {
      values.push_back(ind == soci::i_ok ? value : std::string());
    } while (st.fetch());
  }
  return values;
}

// NULL needs no test of its own, since comparing it yields NULL, which a WHERE does not accept.
std::string FormulaIsSetSql(const std::string& column) { return "trim(" + column + ") <> ''"; }

bool FormulaIsSet(std::string_view formula) {
  return formula.find_first_not_of(' ') != std::string_view::npos;
}

// The arguments are pasted in as SQL text, so they must be column names or placeholders, not
// values. If item 001 has a blank formula and 002 a set one, 002's is taken.
std::string ProductFormulaSql(const std::string& branch, const std::string& product,
                              const std::string& factor) {
  return "(SELECT PF.DSFORMCALCPRECO FROM FORMPRECOPCIO PF WHERE PF.CDFILIAL = " + branch +
         " AND PF.CDPRODUTO = " + product + " AND PF.CDFATPRECO = " + factor + " AND " +
         FormulaIsSetSql("PF.DSFORMCALCPRECO") + " ORDER BY PF.CDITFORPRECO LIMIT 1)";
}

std::optional<pricing::FormulaFault> FormulaRefusal(std::string_view formula,
                                                    const std::vector<std::string>& abbreviations,
                                                    bool complete) {
  const auto fault = complete ? pricing::CheckStoredFormula(formula, abbreviations)
                              : pricing::CheckReadableFormula(formula, abbreviations);
  if (fault) return fault;
  // The rules accept only what the price run parses; the run's own parser has the last word.
  std::map<std::string, double> items;
  // Each abbreviation gets a placeholder value of 1, as the parser needs the names but no real
  // prices.
  for (const auto& a : abbreviations) items[a] = 1;
  if (!pricing::FormulaIsValid(formula, items)) return pricing::FormulaFault::Invalid;
  return std::nullopt;
}

std::string TreeCodeOf(soci::session& sql, const std::string& product) {
  std::string tree;
  sql << "SELECT CDARVPROD FROM PRODUTO WHERE CDPRODUTO = :p", soci::use(product), soci::into(tree);
  return sql.got_data() ? tree : product;
}

// The use order must follow :f, :p, :t. The bound members are declared before statement_, so they
// exist when it takes their addresses.
ProductFormulaQuery::ProductFormulaQuery(soci::session& sql)
    : statement_((sql.prepare << "SELECT " + ProductFormulaSql(":f", ":p", ":t"),
                  soci::use(branch_), soci::use(product_), soci::use(factor_),
                  soci::into(formula_, formula_ind_))) {}

std::string ProductFormulaQuery::Run(const std::string& branch, const std::string& product,
                                     const std::string& factor) {
  branch_ = branch;
  product_ = product;
  factor_ = factor;
  // A SELECT of a scalar subquery returns a row even when no formula is set, so the indicator
  // decides; without it, the previous product's text could be returned.
  const bool found = statement_.execute(true) && formula_ind_ == soci::i_ok;
  return found ? formula_ : std::string();
}

}  // namespace appserver
