// The composition items of "PED05906.rdmOpcioPrBase": the look-ups of the item grid, the
// sequence and SetItens, which applies the grid's change packet (appserver/ItemChanges.h) in one
// transaction.

#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "appserver/Database.h"
#include "appserver/ItemChanges.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "platform/TextFold.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;

// Same order as the columns selected in GetItens, which carry no other link to these definitions:
// a column added to one must be added at the same place in the other.
std::vector<vcl::TFieldDefData> item_fields() {
  return {StringField("CDFILIAL", 4),          StringField("CDPRODUTO", 10),
          StringField("CDITFORPRECO", 3),      FloatField("VRPEFORMPREC"),
          StringField("NMITFORPRECO", 50),     StringField("IDITFORPRECO", 1),
          StringField("DSFORMCALCPRECO", 255), FloatField("NRSEQFORMPRECOPCIO"),
          StringField("CDFATPRECO", 3)};
}

}  // namespace

Variant RdmOpcioPrBase::GetItens(const std::string& branch, const std::string& product,
                                 const std::string& factor) {
  // The text is read only on the first call under this key, so it must not vary with the
  // arguments; what varies goes in the parameter list.
  return Success(run_prepared(
      "GetItens", item_fields(),
      std::string("SELECT F.CDFILIAL, F.CDPRODUTO, F.CDITFORPRECO, F.VRPEFORMPREC, "
                  "I.NMITFORPRECO, I.IDITFORPRECO, F.DSFORMCALCPRECO, F.NRSEQFORMPRECOPCIO, "
                  "F.CDFATPRECO") +
          kCompositionItems + " ORDER BY F.CDITFORPRECO",
      {branch, product, factor}));
}

Variant RdmOpcioPrBase::GetPesqItens(const std::string& text) {
  TDataPacket all = SelectPacket(*sql_, CatalogueFields(), kCatalogue);
  // Matched here rather than with LIKE: ignores the case of accented letters too, and the
  // user's "%" or "_" are plain characters.
  const std::string needle = vcl::AnsiLowerCase(vcl::Trim(text));
  // A blank search returns the whole catalogue.
  if (needle.empty()) return Success(all);
  TDataPacket matching;
  matching.Fields = all.Fields;
  for (auto& row : all.Rows) {
    // Found anywhere in the second catalogue column, not just at its start; both sides are lowered
    // the same way, so they compare equal whatever the case.
    if (vcl::AnsiLowerCase(row[1].AsString()).find(needle) != std::string::npos) {
      matching.Rows.push_back(std::move(row));
    }
  }
  return Success(matching);
}

Variant RdmOpcioPrBase::GetItensAux(const std::string& branch, const std::string& product,
                                    const std::string& code, const std::string& factor) {
  // An existence test: one column is enough, since the answer lies in whether a row comes back for
  // that branch, product, item and factor.
  return Success(run_prepared("GetItensAux", {StringField("CDITFORPRECO", 3)},
                              "SELECT CDITFORPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = :f AND "
                              "CDPRODUTO = :p AND CDITFORPRECO = :i AND CDFATPRECO = :t",
                              {branch, product, code, factor}));
}

Variant RdmOpcioPrBase::GetItensNc(const std::string& code) {
  // An unknown code is no failure: the packet comes back without rows, and the caller has to check
  // for that.
  return Success(run_prepared("getItens_Nc", {StringField("NMITFORPRECO", 50)},
                              "SELECT NMITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c",
                              {code}));
}

Variant RdmOpcioPrBase::GetTipoItem(const std::string& code) {
  return Success(run_prepared("GetTipoItem", {StringField("IDITFORPRECO", 1)},
                              "SELECT IDITFORPRECO FROM ITFORPRECO WHERE CDITFORPRECO = :c",
                              {code}));
}

Variant RdmOpcioPrBase::GetTotal(const std::string& branch, const std::string& product) {
  // Adds up only items of type 'D': with two of these at 10 and 5 and an item of another type at
  // 20, the total is 15. No factor is given, so the product's rows under all factors count. The
  // coalesce turns the null sum of no rows into 0, so there is one row in either case.
  return Success(run_prepared("GetTotal", {FloatField("VRTOTAL")},
                              "SELECT coalesce(sum(F.VRPEFORMPREC), 0) FROM FORMPRECOPCIO F "
                              "JOIN ITFORPRECO I ON I.CDITFORPRECO = F.CDITFORPRECO "
                              "WHERE F.CDFILIAL = :f AND F.CDPRODUTO = :p AND I.IDITFORPRECO = 'D'",
                              {branch, product}));
}

std::string RdmOpcioPrBase::PrxFormOpcio() {
  WriteTransaction tx(*sql_);
  const long long next = NextSequence(*sql_);
  // Committed before the number is handed out, so it stays taken even if the caller never stores
  // an item with it.
  tx.Commit();
  return std::to_string(next);
}

Variant RdmOpcioPrBase::SetItens(const Variant& delta_arg) {
  const TDataPacket delta = ArgPacket(delta_arg, "SetItens espera um pacote de alterações");
  // Nothing changed is a success, answered without opening a write transaction.
  if (delta.Changes.empty()) return Success(Variant(vcl::Null));
  const ItemChanges changes(delta);
  // The packet's shape is checked before the transaction; Apply then deals with the stored data.
  if (const auto missing = changes.MissingField()) {
    return Failure("Pacote de alterações sem o campo " + *missing + ".");
  }
  WriteTransaction tx(*sql_);
  // All or nothing: the first refusal returned here discards the changes already applied from the
  // same packet. Its code travels with the message, so the client can tell kinds of refusal apart.
  if (const auto refusal = changes.Apply(*sql_)) {
    spdlog::info("SetItens refused ({}): {}", operator_, refusal->message);
    return Failure(refusal->message, refusal->code);  // the transaction rolls back
  }
  tx.Commit();
  return Success(Variant(vcl::Null));
}

}  // namespace appserver
