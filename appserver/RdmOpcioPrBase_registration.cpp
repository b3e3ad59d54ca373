// The automatic registration of "PED05906.rdmOpcioPrBase": the catalogue look-ups, the formulas
// to copy, and CadastroAutomatico, which writes an item or a formula over a range of products
// (appserver/AutomaticRegistration.h).

#include <spdlog/spdlog.h>

#include <string>

#include "appserver/AutomaticRegistration.h"
#include "appserver/PacketQuery.h"
#include "appserver/RdmOpcioPrBase.h"
#include "appserver/RdmOpcioPrBase_sql.h"

namespace appserver {

using vcl::Variant;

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

Variant RdmOpcioPrBase::CadastroAutomatico(const RegistrationRequest& request) {
  const RegistrationOutcome outcome = RegisterRange(*sql_, request);
  if (outcome.refusal) return Failure(*outcome.refusal);
  spdlog::info("CadastroAutomatico by '{}': {} product(s) at {}/{}", operator_, outcome.changed,
               request.branch, request.factor);
  return Success(Variant(outcome.changed));
}

}  // namespace appserver
