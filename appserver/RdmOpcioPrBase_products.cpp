// The product and cost-type look-ups of "PED05906.rdmOpcioPrBase" that fill the composition
// screen's header.

#include <soci/soci.h>

#include <set>
#include <string>
#include <vector>

#include "appserver/PacketQuery.h"
#include "appserver/PacketWriter.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"
#include "pricing/CodeList.h"

namespace appserver {
namespace {

using vcl::TDataPacket;
using vcl::Variant;

// The products of a level with costs at the branch: the statement of both product lists.
constexpr const char* kProductsOfLevel =
    "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P WHERE P.CDNVPRODUTO = :n AND ";
constexpr const char* kByTreeCode = " ORDER BY P.CDARVPROD";

std::vector<vcl::TFieldDefData> product_fields() {
  return {StringField("CDARVPROD", 20), StringField("CDPRODUTO", 10), StringField("NMPRODUTO", 50)};
}

// Codes of a product list: separated by commas, blanks anywhere ignored, repeats dropped.
std::vector<std::string> split_product_list(const std::string& list) {
  return pricing::SplitCodes(
      list, [](char c) { return c == ','; },
      [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// A whole level may be a few hundred thousand rows: they go from the statement straight into
// the packet.
Variant RdmOpcioPrBase::GetProduto(const std::string& branch, int levels) {
  static constexpr const char* kText =
      "SELECT P.CDARVPROD, P.CDPRODUTO, P.NMPRODUTO FROM PRODUTO P WHERE P.CDNVPRODUTO = ?1 AND "
      "EXISTS (SELECT 1 FROM CUSTOPRODUTO C WHERE C.CDFILIAL = ?2 AND C.CDPRODUTO = P.CDPRODUTO) "
      "ORDER BY P.CDARVPROD";
  const std::string level = std::to_string(levels);
  return Success(SelectPacketBytes(*sql_, product_fields(), kText, {level, branch}));
}

Variant RdmOpcioPrBase::GetListaProd(const std::string& branch, int levels, std::string& list) {
  const std::vector<std::string> wanted = split_product_list(list);
  // The list goes bound as one text; each code is matched between commas.
  std::string bound(1, ',');
  bound.append(pricing::JoinCodes(wanted)).push_back(',');
  const std::string level = std::to_string(levels);
  TDataPacket packet = SelectPacket(
      *sql_, product_fields(),
      kProductsOfLevel + std::string("instr(:l, ',' || P.CDPRODUTO || ',') > 0 AND ") +
          kProductHasCosts + kByTreeCode,
      level, bound, branch);
  std::set<std::string> found;
  for (const auto& row : packet.Rows) found.insert(row[1].AsString());
  std::vector<std::string> kept;
  for (const auto& code : wanted) {
    if (found.count(code)) kept.push_back(code);
  }
  list = pricing::JoinCodes(kept);
  return Success(packet);
}

Variant RdmOpcioPrBase::GetCustExped(const std::string& branch) {
  return Success(SelectPacket(*sql_, {StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50)},
                              "SELECT T.CDTIPOCUSTO, T.NMTIPOCUSTO FROM FILIAL F "
                              "JOIN TIPOCUSTO T ON T.CDTIPOCUSTO = F.CDTIPOCUSTOEXP "
                              "WHERE F.CDFILIAL = :f",
                              branch));
}

Variant RdmOpcioPrBase::CapturaCodigo(const std::string& name) {
  return Success(SelectPacket(*sql_, {StringField("CDTIPOCUSTO", 2)},
                              "SELECT CDTIPOCUSTO FROM TIPOCUSTO WHERE NMTIPOCUSTO = :n", name));
}

}  // namespace appserver
