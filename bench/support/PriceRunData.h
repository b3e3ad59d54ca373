#pragma once
// The price run's benchmark data: every product of a demo database with a composition, the
// calculation screen's list of them all marked, and the run the screen calls.

#include <soci/soci.h>

#include <string>

#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "bench/support/DemoServer.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"

namespace bench {

inline constexpr const char* kFactor = "002";

// Every product gets four items and one of 100 formulas at the head office under factor 002;
// product 26's cost, which the demo leaves at zero, is set so that every product prices.
inline void GiveEveryProductAComposition(const std::string& db) {
  auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(db));
  appserver::WriteTransaction tx(*sql);
  *sql << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
          "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
          "SELECT '0001', P.CDPRODUTO, '002', I.CDITFORPRECO, 5 + CAST(P.CDPRODUTO AS INTEGER) % 7, "
          "'(PC+MO)*1,' || (CAST(P.CDPRODUTO AS INTEGER) % 100) || '+FR-IM/2+EM', "
          "1000000 + CAST(P.CDPRODUTO AS INTEGER) * 10 + CAST(I.CDITFORPRECO AS INTEGER) "
          "FROM PRODUTO P, ITFORPRECO I WHERE P.CDNVPRODUTO = '3' AND I.CDITFORPRECO <= '004'";
  *sql << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 10, VRCUSTOMEDIO = 10, VRCUSTANTPROD = 10 "
          "WHERE VRCUSTOATUAL = 0";
  tx.Commit();
}

// The calculation screen's list of every product at the head office, all marked: the packet the
// run receives.
inline vcl::Variant MarkedList(const std::string& db) {
  auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(db));
  vcl::TDataPacket list = appserver::SelectPacket(
      *sql,
      {{"IDMARCADO", vcl::TFieldType::FixedChar, 1}, appserver::StringField("CDPRODUTO", 10),
       appserver::StringField("CDARVPROD", 20), appserver::StringField("NMPRODUTO", 50),
       appserver::FloatField("VRCUSTOATUAL"), appserver::FloatField("VRCUSTOMEDIO"),
       appserver::FloatField("VRITEPREBASE"), appserver::StringField("DSFORMCALCPRECO", 255),
       appserver::StringField("CDFILIAL", 4)},
      "SELECT 'S', P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, C.VRCUSTOATUAL, C.VRCUSTOMEDIO, 0, "
      "(SELECT max(F.DSFORMCALCPRECO) FROM FORMPRECOPCIO F WHERE F.CDFILIAL = C.CDFILIAL AND "
      "F.CDPRODUTO = P.CDPRODUTO AND F.CDFATPRECO = '002'), C.CDFILIAL FROM PRODUTO P JOIN "
      "CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO AND C.CDFILIAL = '0001' "
      "WHERE P.CDNVPRODUTO = '3' ORDER BY P.CDARVPROD");
  return vcl::PacketToVariant(list);
}

// GetWhile of the list at the head office under factor 002, at both price bases.
inline vcl::Variant RunPrices(vcl::TSocketConnection& conn, const vcl::Variant& list) {
  std::string a1, bases, factor = kFactor;
  double a2 = 0;
  return conn.AppServer().Call("GetWhile", {vcl::TCallArg::Ref(a1), vcl::TCallArg::Ref(a2), vcl::Date(),
                                            bench::DemoServer::kOperator, vcl::TCallArg::Ref(bases), list,
                                            "C", vcl::TCallArg::Ref(factor)});
}

}  // namespace bench
