#pragma once
// The statements that several subjects of "PED05906.rdmOpcioPrBase" run, each written once here.

#include <soci/soci.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataPacket.h"
#include "pricing/FormulaRules.h"

namespace appserver {

// A new composition item with every stored column: branch, product, factor, item, percentage,
// formula (NULL through its indicator) and sequence number.
inline constexpr const char* kInsertItem =
    "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
    "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES (:f, :p, :t, :i, :v, :d, :s)";

// The formula onto every item of one composition (NULL through its indicator).
inline constexpr const char* kSetFormula =
    "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDFILIAL = :f AND CDPRODUTO = :p AND "
    "CDFATPRECO = :t";

// The items of one composition (:f :p :t) with their catalogue entries, as F and I.
inline constexpr const char* kCompositionItems =
    " FROM FORMPRECOPCIO F JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
    "WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND F.CDFATPRECO = :t";

// The catalogue of items, by code; with kCatalogueFields.
inline constexpr const char* kCatalogue =
    "SELECT CDITFORPRECO, NMITFORPRECO FROM ITFORPRECO ORDER BY CDITFORPRECO";
std::vector<vcl::TFieldDefData> CatalogueFields();

// Products of a level (:n) that have costs at a branch (:f), selected as P.
inline constexpr const char* kProductHasCosts =
    "EXISTS (SELECT 1 FROM CUSTOPRODUTO C WHERE C.CDFILIAL = :f AND C.CDPRODUTO = P.CDPRODUTO)";

// Codes that the catalogue tables must hold.
enum class Registered { Item, Branch, Product, Factor };
bool IsRegistered(soci::session& sql, Registered table, const std::string& code);

// The next composition sequence number, never below a number already stored (even one stored
// by another tool). Needs the write transaction.
long long NextSequence(soci::session& sql);

// Moves the sequence past a number stored, so that it is never handed out again.
void KeepSequenceAhead(soci::session& sql, long long seq);

// The single text column of every row of a SELECT (NULL as "").
std::vector<std::string> SelectTexts(soci::session& sql, const std::string& text,
                                     const std::vector<std::string>& params);

// ---- a product's formula ----------------------------------------------------------------------
//
// A product's formula under a factor is the DSFORMCALCPRECO of its lowest item code whose formula
// is set, that is, neither NULL nor only blanks. The items of a composition carry one text; where
// they differ (a row written by another tool) every reader takes this one: the price run, the
// calculation's list, the formula editor and the registration.

// The SQL condition that the formula in `column` is set. The index IXFORMPRECOPCIOFORMULA is
// built on this very condition, so a statement that repeats it can use the index.
std::string FormulaIsSetSql(const std::string& column);

// The same test of a formula read as text (NULL read as ""): a character other than a blank.
bool FormulaIsSet(std::string_view formula);

// The formula of the composition of three SQL expressions (branch, product, factor), as a scalar
// subquery: NULL when none is set.
std::string ProductFormulaSql(const std::string& branch, const std::string& product,
                              const std::string& factor);

// The same rule for a reader that walks a composition's rows itself, in any order.
class ProductFormulaPick {
 public:
  void Clear() {
    formula_.clear();
    item_.clear();
  }
  void Offer(std::string_view item, std::string_view formula) {
    if ((!formula_.empty() && item >= item_) || !FormulaIsSet(formula)) return;
    formula_.assign(formula);
    item_.assign(item);
  }
  const std::string& Formula() const { return formula_; }  // "" when none is set

 private:
  std::string formula_, item_;
};

// Why `formula` may not be stored for a composition of these items, nullopt when it may.
// `complete` asks for the editor's checks as a product's formula must pass them (SetUpdFormPreco,
// the registration); without it, only that the price run can read it (SetItens, where an item
// carries the formula its product has). The price run's own parser is asked last.
std::optional<pricing::FormulaFault> FormulaRefusal(std::string_view formula,
                                                    const std::vector<std::string>& abbreviations,
                                                    bool complete);

// The tree code (CDARVPROD) by which messages name a product; the code itself when unknown.
std::string TreeCodeOf(soci::session& sql, const std::string& product);

// A product's formula under a factor ("" when none is set): prepared once, run for one product
// or for every product of a range. Belongs to one database session.
class ProductFormulaQuery {
 public:
  explicit ProductFormulaQuery(soci::session& sql);
  ProductFormulaQuery(const ProductFormulaQuery&) = delete;
  ProductFormulaQuery& operator=(const ProductFormulaQuery&) = delete;

  std::string Run(const std::string& branch, const std::string& product,
                  const std::string& factor);

 private:
  std::string branch_, product_, factor_;  // bound by address
  std::string formula_;
  soci::indicator formula_ind_ = soci::i_null;
  soci::statement statement_;
};

}  // namespace appserver
