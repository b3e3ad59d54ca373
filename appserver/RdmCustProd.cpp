/*
 * Answers one remote method with every row of TIPOCUSTO, packed in number order, over a session
 * the module owns.
 */
#include "appserver/RdmCustProd.h"

#include <soci/soci.h>

#include "appserver/PacketQuery.h"

namespace appserver {

namespace m = contracts::rdmCustProd;

RdmCustProd::RdmCustProd(std::unique_ptr<soci::session> sql)
    : RemoteDataModule(m::kServerName, m::kMethods), sql_(std::move(sql)) {
  Serve({{m::kGetTiposCusto, [this](vcl::VariantArray&) { return GetTiposCusto(); }}});
}

// Defined here because the header only forward-declares soci::session, and unique_ptr needs the
// full type to delete it.
RdmCustProd::~RdmCustProd() = default;

vcl::Variant RdmCustProd::GetTiposCusto() {
  return Success(SelectPacket(
      *sql_,
      {IntegerField("NRTIPOCUSTO"), StringField("CDTIPOCUSTO", 2), StringField("NMTIPOCUSTO", 50)},
      "SELECT NRTIPOCUSTO, CDTIPOCUSTO, NMTIPOCUSTO FROM TIPOCUSTO ORDER BY NRTIPOCUSTO"));
}

}  // namespace appserver
