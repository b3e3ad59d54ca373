#pragma once
// The statements that several subjects of "PED05906.rdmOpcioPrBase" run, each written once here.

#include <soci/soci.h>

#include <string>
#include <vector>

#include "platform/DataPacket.h"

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

// The formula a product's items carry under a factor ("" when none or only blanks): prepared
// once, run for one product or for every product of a range. Belongs to one database session.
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
