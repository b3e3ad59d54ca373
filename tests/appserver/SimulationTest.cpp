// The simulation of a price run through the client and the server: the prices the run would
// store, nothing stored; the price in force beside each; parts; the store of exactly what was
// shown, or its refusal when what it came from changed; the life of a simulation.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "appserver/PriceSimulation.h"
#include "platform/DateUtils.h"
#include "tests/appserver/PriceTableFixture.h"

namespace {

using namespace testing_server;

// Null prints as "-", so an absent price stays distinct from a price of 0. Doubles go through %g,
// which keeps six significant digits and drops trailing zeros: 12.50 prints as 12.5.
std::string text_of(const Variant& v) {
  if (v.IsNull()) return "-";
  if (v.Type() == vcl::VarType::Double) {
    char out[32];
    std::snprintf(out, sizeof out, "%g", v.AsDouble());
    return out;
  }
  return v.AsString();
}

// Review rows as "product base in-force new change percent reason" ("-" for Null).
std::vector<std::string> Rows(const TDataPacket& packet) {
  // Columns 1 and 2, the product's code and name, are left out of the line, so a test that cares
  // about them reads the packet itself. An empty reason in column 8 prints as "ok".
  std::vector<std::string> out;
  for (const auto& r : packet.Rows) {
    out.push_back(r[0].AsString() + " " + r[3].AsString() + " " + text_of(r[4]) + " " + text_of(r[5]) +
                  " " + text_of(r[6]) + " " + text_of(r[7]) + " " + (r[8].AsString().empty() ? "ok" : r[8].AsString()));
  }
  return out;
}

// Fixture that drives the calls in the order the screen makes them: List gets and marks products,
// Simulate runs SimulaCalculo to its end, Store sends back nothing but the token. Run prices the
// same kind of list directly, and Prices reads what reached the database, so a test can compare
// what was shown with what was stored.
class SimulationTest : public ConnectedServerTest {
 protected:
  using ConnectedServerTest::Call;
  // A null connection means the fixture's own conn_. The using-declaration above keeps the
  // inherited overloads callable, since declaring a Call here would otherwise hide them.
  Variant Call(const std::string& method, std::vector<TCallArg> args, vcl::TSocketConnection* conn) {
    return (conn ? conn : conn_.get())->AppServer().Call(method, std::move(args));
  }
  // The calculation screen's list at branch 0001 under factor 001 (current cost), the given rows
  // marked.
  TDataPacket List(const char* first, const char* last, const std::vector<int>& marked,
                   vcl::TSocketConnection* conn = nullptr) {
    // These locals are passed by reference, so the call may write to them; they have to be
    // variables that outlive it, not literals.
    std::string factor = "001", cost_type = "01", all;
    TDataPacket list = PacketOf(Call("GetProduto_Calc",
                                     {"0001", first, last, "T", "3", TCallArg::Ref(cost_type),
                                      TCallArg::Ref(all), "", TCallArg::Ref(factor)},
                                     conn));
    // The marks are row positions counted from 0, not product numbers: {0, 5} marks the first and
    // the sixth row. A position must be inside the returned list, as nothing checks it here.
    for (const int i : marked) list.Rows[static_cast<std::size_t>(i)][0] = "S";
    return list;
  }

  // When the first call fails, parts is empty and result holds the failure. When a later call
  // fails, result still holds the first success, and the sign of trouble is a last value in left
  // that is not 0.
  struct Simulated {
    Variant result;  // of the first call: the envelope
    std::vector<TDataPacket> parts;
    std::vector<double> left;  // after each call
    std::string token;
  };
  // SimulaCalculo as the screen calls it: `most` products a call until none is left.
  Simulated Simulate(const TDataPacket& list, double most = 0, std::string bases = "01,02",
                     vcl::TDateTime date = vcl::Date(), vcl::TSocketConnection* conn = nullptr) {
    Simulated out;
    std::string factor = "001";
    Variant packet = vcl::PacketToVariant(list);
    for (;;) {
      // The call overwrites n with the number of products still to come, so it is set back to the
      // limit on each pass. With 13 products and a limit of 5, n comes back as 8, 3 and 0. A limit
      // of 0 brings everything in one call.
      double n = most;
      const Variant result =
          Call("SimulaCalculo",
               {TCallArg::Ref(out.token), TCallArg::Ref(n), date, "", TCallArg::Ref(bases), packet, "C",
                TCallArg::Ref(factor)},
               conn);
      if (out.parts.empty()) out.result = result;
      // A failed envelope has no payload to unpack, so this check has to come before Payload.
      // Tests read the message from result.
      if (!FailureOf(result).empty()) return out;
      const Variant payload = Payload(result);
      out.parts.push_back(vcl::PacketFromVariant(payload[0]));
      // The token starts empty, is filled in by the first call and is sent again on the later
      // ones. The payload must carry the same token as the reference argument.
      EXPECT_EQ(payload[1].AsString(), out.token);
      out.left.push_back(n);
      if (n == 0) return out;
      packet = Variant(vcl::Null);  // a simulation under way goes on without its list
    }
  }
  static std::vector<std::string> AllRows(const Simulated& s) {
    std::vector<std::string> out;
    for (const auto& part : s.parts) {
      const auto rows = Rows(part);
      out.insert(out.end(), rows.begin(), rows.end());
    }
    return out;
  }
  Variant Store(const std::string& token, vcl::TSocketConnection* conn = nullptr) {
    return Call("GravaSimulacao", {token}, conn);
  }
  // Takes the list, bases, cost type and factor that Simulate sends, with today's date, so the
  // outcome of the two can be compared line by line. Unlike Simulate, it stores prices.
  Variant Run(const TDataPacket& list, std::string bases = "01,02") {
    std::string a1, factor = "001";
    double a2 = 0;
    return Call("GetWhile", {TCallArg::Ref(a1), TCallArg::Ref(a2), vcl::Date(), "", TCallArg::Ref(bases),
                             vcl::PacketToVariant(list), "C", TCallArg::Ref(factor)});
  }
  // One line for each stored price, as in "0000000001 01 11.5 TESTE": product, base, price, and
  // the TESTE that ends the row.
  std::vector<std::string> Prices() { return StoredPrices(*Db()); }
  void Exec(const std::string& statement) { *Db() << statement; }
};

TEST_F(SimulationTest, ItGivesThePricesAndReasonsOfTheRunAndStoresNothing) {
  // Products 1 to 6: one priced, a negative price, a division by zero, no formula, no cost, and
  // one the database no longer knows (its name comes from the list).
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'MO-PC' WHERE CDPRODUTO = '0000000002'");
  // MO-MO is 0 whatever MO is worth, so the division fails independently of the costs in the
  // database.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000003'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000004'");
  // A cost of 0 is reported with reason C, the same as for the product the database does not know.
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000005'");
  TDataPacket list = List("1010001", "1020001ZZZ", {0, 1, 2, 3, 4, 5});
  // Copying row 0 keeps its "S" mark and gives the new row a full set of columns; then the
  // product, code and name are replaced. In the list these are columns 1 to 3, because column 0 is
  // the mark, while in the review they are columns 0 to 2.
  list.Rows.push_back(list.Rows[0]);
  list.Rows.back()[1] = "0000077777";
  list.Rows.back()[2] = "9990001";
  list.Rows.back()[3] = "Produto da lista";

  const Simulated s = Simulate(list);
  ASSERT_EQ(s.parts.size(), 1u) << FailureOf(s.result);
  const TDataPacket& review = s.parts[0];
  ASSERT_EQ(review.Fields, appserver::ReviewFields());
  EXPECT_EQ(AllRows(s), (std::vector<std::string>{
                            "0000000001 01 - 11.5 - - ok", "0000000001 02 - 11.5 - - ok",
                            "0000000002 01 - - - - N",     "0000000002 02 - - - - N",
                            "0000000003 01 - - - - Z",     "0000000003 02 - - - - Z",
                            "0000000004 01 - - - - F",     "0000000004 02 - - - - F",
                            "0000000005 01 - - - - C",     "0000000005 02 - - - - C",
                            "0000000006 01 - 64.69 - - ok", "0000000006 02 - 64.69 - - ok",
                            "0000077777 01 - - - - C",     "0000077777 02 - - - - C",
                        }));
  EXPECT_EQ(review.Rows[0][1].AsString(), "1010001");
  // Each product takes two rows, one for each base, so the seventh product begins at row 6 * 2 =
  // 12.
  EXPECT_EQ(review.Rows[12][1].AsString(), "9990001");
  EXPECT_EQ(review.Rows[12][2].AsString(), "Produto da lista");
  // This has to be checked before Run below, which does store prices.
  EXPECT_TRUE(Prices().empty()) << "a simulation stores nothing";

  // The run itself stores those very prices and reports those very reasons.
  const Variant run = Payload(Run(list));
  // The run reports a failure once for each product, not once for each base: the ten failed review
  // rows above become five rows here, with the reason in column 4.
  const TDataPacket failed = vcl::PacketFromVariant(run[1]);
  std::vector<std::string> reasons;
  for (const auto& r : failed.Rows) reasons.push_back(r[0].AsString() + " " + r[4].AsString());
  EXPECT_EQ(reasons, (std::vector<std::string>{"0000000002 N", "0000000003 Z", "0000000004 F",
                                               "0000000005 C", "0000077777 C"}));
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5 TESTE", "0000000001 02 11.5 TESTE",
                                                "0000000006 01 64.69 TESTE", "0000000006 02 64.69 TESTE"}));
}

TEST_F(SimulationTest, ThePriceInForceIsTheLatestNotAfterTheValidityDate) {
  const std::string today = appserver::PriceDate(vcl::Date());
  const std::string yesterday = appserver::PriceDate(vcl::IncDay(vcl::Date(), -1));
  const std::string week_ago = appserver::PriceDate(vcl::IncDay(vcl::Date(), -7));
  const std::string tomorrow = appserver::PriceDate(vcl::IncDay(vcl::Date(), 1));
  // The branch is fixed at 0001, which is why the row for branch 0002 further down has its own
  // INSERT.
  const auto price = [&](const char* product, const char* base, const std::string& date, const char* value) {
    Exec(std::string("INSERT INTO ITEMPRECOBASE VALUES ('0001', '") + product + "', '" + base + "', '" + date +
         "', " + value + ", 'TESTE')");
  };
  // Product 1 (new price 11,50): at 01 a week ago 10, yesterday 12,5, tomorrow 99; at 02 nothing.
  price("0000000001", "01", week_ago, "10");
  price("0000000001", "01", yesterday, "12.5");
  price("0000000001", "01", tomorrow, "99");
  // Product 6 (new price 64,69): at 01 today 0, at 02 a week ago 64,69; another branch's price
  // is not its own.
  price("0000000006", "01", today, "0");
  price("0000000006", "02", week_ago, "64.69");
  // Dated today, this row is newer than the 64.69 of a week ago. If the branch were ignored, it
  // would be picked and the price in force would show as 1.
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0002', '0000000006', '02', '" + today + "', 1, 'TESTE')");
  const TDataPacket list = List("1010001", "1020001ZZZ", {0, 5});
  // Product 1 at base 01: 11.5 - 12.5 = -1, and -1 / 12.5 is -8 percent. With no price in force,
  // both change and percent are Null. With a price in force of 0 the change is the whole 64.69,
  // but the percent is Null because there is nothing to divide by.
  EXPECT_EQ(AllRows(Simulate(list)), (std::vector<std::string>{
                                         "0000000001 01 12.5 11.5 -1 -8 ok",
                                         "0000000001 02 - 11.5 - - ok",
                                         "0000000006 01 0 64.69 64.69 - ok",
                                         "0000000006 02 64.69 64.69 0 0 ok",
                                     }));
  // Valid from tomorrow, tomorrow's price is the one in force.
  EXPECT_EQ(AllRows(Simulate(list, 0, "01", vcl::IncDay(vcl::Date(), 1)))[0], "0000000001 01 99 11.5 -87.5 -88.38 ok");
}

TEST_F(SimulationTest, InPartsItGivesTheSameRowsAndTellsWhatIsLeft) {
  // One failing product among the thirteen makes the comparison cover a row with a reason as well
  // as rows with prices.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000003'");
  const TDataPacket list = List("", "ZZZZZZZZZZ", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const Simulated whole = Simulate(list, 0, "02");
  // The limit counts products. With the single base 02 a product is one row, so the parts hold 5,
  // 5 and 3 rows, leaving 8, 3 and 0. This must run after the whole simulation, because the last
  // check relies on it having replaced that one.
  const Simulated parts = Simulate(list, 5, "02");
  ASSERT_EQ(parts.parts.size(), 3u);
  EXPECT_EQ(parts.left, (std::vector<double>{8, 3, 0}));
  EXPECT_EQ(parts.parts[0].Rows.size(), 5u);
  EXPECT_EQ(AllRows(parts), AllRows(whole));
  EXPECT_EQ(AllRows(parts).size(), 13u);
  EXPECT_NE(parts.token, whole.token);
  // Each new simulation of the connection replaces the one before.
  EXPECT_EQ(FailureOf(Store(whole.token)), "A simulação não está mais disponível. Simule novamente.");
}

TEST_F(SimulationTest, StoringAWholeSimulationStoresExactlyWhatItShowed) {
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000003'");
  const TDataPacket list = List("", "ZZZZZZZZZZ", {0, 1, 2, 3, 4, 5, 6});
  // Seven products at two a call take four calls. The store below must therefore cover the rows of
  // every part, not just those of the last.
  const Simulated s = Simulate(list, 2);
  ASSERT_FALSE(s.parts.empty()) << FailureOf(s.result);
  std::vector<std::string> shown;
  for (const auto& part : s.parts) {
    for (const auto& r : part.Rows) {
      // A Null new price marks a product that failed, and nothing is stored for it. The line is
      // built in the format of Prices, and the later comparison also requires the same order, by
      // product and then by base.
      if (!r[5].IsNull()) shown.push_back(r[0].AsString() + " " + r[3].AsString() + " " + text_of(r[5]) + " TESTE");
    }
  }
  // An unfinished simulation cannot be stored; another connection's token is not this one's.
  auto other = Connect();
  // The refusal must leave the simulation intact, since its own connection stores it with the same
  // token right after.
  EXPECT_EQ(FailureOf(Store(s.token, other.get())), "A simulação não está mais disponível. Simule novamente.");
  const Variant stored = Payload(Store(s.token));
  ASSERT_TRUE(stored.IsArray());
  // Six of the seven products are priced, at two bases each: 6 * 2 = 12. Product 3 is the one
  // failure, counted once although it failed at both bases.
  EXPECT_EQ(stored[0].AsInteger(), 12);
  const TDataPacket failed = vcl::PacketFromVariant(stored[1]);
  ASSERT_EQ(failed.Rows.size(), 1u);
  EXPECT_EQ(failed.Rows[0][4].AsString(), "Z");
  EXPECT_EQ(Prices(), shown);
  // Stored as a run is: on record in the journal, with what it stored and what failed.
  const TDataPacket journal = PacketOf(Call("GetCalculos", {1}));
  // A single entry, although a simulation and a store have both taken place: the simulation by
  // itself leaves no record.
  ASSERT_EQ(journal.Rows.size(), 1u);
  // Looks the column up by name, so the checks do not depend on the order of the fields. An
  // unknown name fails the test and yields Null instead of reading outside the row.
  const auto at = [&](const char* name) {
    for (std::size_t i = 0; i < journal.Fields.size(); ++i)
      if (journal.Fields[i].Name == name) return journal.Rows[0][i];
    ADD_FAILURE() << name;
    return Variant(vcl::Null);
  };
  EXPECT_EQ(at("IDCALCPRECO").AsString(), "C");
  EXPECT_EQ(at("QTPRECOGRAV").AsInteger(), 12);
  EXPECT_EQ(at("QTPRODFALHA").AsInteger(), 1);
  // A token stores once.
  EXPECT_EQ(FailureOf(Store(s.token)), "A simulação não está mais disponível. Simule novamente.");

  const TDataPacket one = List("1010001", "1010001ZZZ", {0});
  std::string token, bases = "01", factor = "001";
  double most = 0;
  // Called directly because Simulate takes the bases by value, so what the server writes back into
  // them would be lost.
  ASSERT_EQ(FailureOf(Call("SimulaCalculo", {TCallArg::Ref(token), TCallArg::Ref(most), vcl::Date(), "",
                                             TCallArg::Ref(bases), vcl::PacketToVariant(one), "C",
                                             TCallArg::Ref(factor)})),
            "");
  EXPECT_EQ(bases, "01") << "the bases come back resolved, as GetLoop writes them";
}

TEST_F(SimulationTest, AStoreAfterAChangeOfWhatTheSimulationReadIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> change;
    std::size_t changed;  // products
    std::string codes;
  };
  // Each case changes something the simulation has read. In the third, the formula 'PC' does not
  // use the percentage, so the price would come out the same and the store must still refuse: the
  // inputs are compared, not the results. In the last, product 4 goes from 0 to 1, so it counts
  // among the four changed.
  const Case cases[] = {
      {"a cost", {"UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 11 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000002'"},
       1, "1010002"},
      {"a formula", {"UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC+MO' WHERE CDPRODUTO = '0000000001'"}, 1, "1010001"},
      {"an item's percentage, the price the same",
       {"UPDATE FORMPRECOPCIO SET VRPEFORMPREC = VRPEFORMPREC + 1 WHERE CDPRODUTO = '0000000003' AND "
        "CDITFORPRECO = (SELECT min(CDITFORPRECO) FROM FORMPRECOPCIO WHERE CDPRODUTO = '0000000003')",
        "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC' WHERE CDPRODUTO = '0000000003'"},
       1, "1010003"},
      {"a cost that was missing", {"UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 5 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000004'"},
       1, "1010004"},
      {"every cost", {"UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = VRCUSTOATUAL + 1 WHERE CDFILIAL = '0001'"}, 4,
       "1010001, 1010002, 1010003, 1010004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM ITEMPRECOBASE");
    // The formula 'PC' of product 3 from the start where the case changes an unused percentage.
    if (c.codes == "1010003") Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC' WHERE CDPRODUTO = '0000000003'");
    // Product 4 starts each pass without a cost, so it fails in the simulation. The fourth case
    // then gives it one, which shows that products that failed are checked for changes too.
    Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000004'");
    const TDataPacket list = List("1010001", "1010004ZZZ", {0, 1, 2, 3});
    const Simulated s = Simulate(list);
    ASSERT_EQ(FailureOf(s.result), "");
    // The change has to fall between the simulation and the store; made any earlier, it would be
    // part of what was simulated.
    for (const std::string& statement : c.change) Exec(statement);
    const Variant refused = Store(s.token);
    ASSERT_TRUE(refused.IsArray());
    EXPECT_EQ(refused[0].AsInteger(), 2) << "a conflict";
    EXPECT_EQ(FailureOf(refused), "Os dados de " + std::to_string(c.changed) +
                                      " produtos mudaram desde a simulação. Simule novamente.\nProdutos: " +
                                      c.codes + ".");
    EXPECT_TRUE(Prices().empty());
    // The conflict uses up the token: a second try no longer reports the changed products, but
    // that the simulation is gone.
    EXPECT_EQ(FailureOf(Store(s.token)), "A simulação não está mais disponível. Simule novamente.");
    // Puts the costs of products 1 to 3 back for the next pass; product 4 is set to 0 at its
    // start. Changed formulas and percentages stay, which does no harm because each pass simulates
    // again after them.
    Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 10 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
    Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 19.25 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000002'");
    Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 28.5 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000003'");
  }
}

TEST_F(SimulationTest, ItRefusesWhatTheRunRefusesAndAnUnfinishedStore) {
  const TDataPacket list = List("1010001", "1010002ZZZ", {0, 1});
  // The list has rows but none is marked, and that counts as no product given.
  EXPECT_EQ(FailureOf(Simulate(List("1010001", "1010002ZZZ", {})).result), "Produto deve ser informado.");
  EXPECT_EQ(FailureOf(Simulate(list, 0, "01", vcl::IncDay(vcl::Date(), -1)).result),
            "Validade inicial deve ser maior ou igual a data de hoje.");
  EXPECT_EQ(FailureOf(Simulate(list, 0, "09").result), "Preço Base 09 não cadastrado.");
  // Simulate sends factor 001 every time, so an unknown factor needs a direct call.
  std::string token, bases = "01", factor = "XYZ";
  double most = 0;
  EXPECT_EQ(FailureOf(Call("SimulaCalculo", {TCallArg::Ref(token), TCallArg::Ref(most), vcl::Date(), "",
                                             TCallArg::Ref(bases), vcl::PacketToVariant(list), "C",
                                             TCallArg::Ref(factor)})),
            "Fator de Ajuste não cadastrado.");
  // An argument that is not a packet raises an exception, unlike the refusals above, which come
  // back in the result. Reaching the line after the call means nothing was raised.
  try {
    Call("SimulaCalculo", {TCallArg::Ref(token), TCallArg::Ref(most), vcl::Date(), "", TCallArg::Ref(bases),
                           "lista", "C", TCallArg::Ref(factor)});
    ADD_FAILURE() << "no packet";
  } catch (const vcl::EServerError& e) {
    EXPECT_EQ(e.Message(), "SimulaCalculo espera o pacote de produtos: recebeu String.");
  }

  // Half of a simulation is no simulation to store; an unknown token continues nothing.
  std::string half;
  double one = 1;
  // Both variables went to the server by reference in the calls above, and factor still has to
  // lose its XYZ before a call that should succeed.
  bases = "01";
  factor = "001";
  ASSERT_EQ(FailureOf(Call("SimulaCalculo", {TCallArg::Ref(half), TCallArg::Ref(one), vcl::Date(), "",
                                             TCallArg::Ref(bases), vcl::PacketToVariant(list), "C",
                                             TCallArg::Ref(factor)})),
            "");
  // The same number with another meaning: 1 went in as the limit, and 1 comes back as what is left
  // of the two marked products.
  EXPECT_EQ(one, 1);
  EXPECT_EQ(FailureOf(Store(half)), "A simulação não foi concluída. Simule novamente.");
  std::string unknown = "outra";
  // A token that is not empty asks to continue a simulation, so the list is Null, as in the later
  // calls of Simulate.
  EXPECT_EQ(FailureOf(Call("SimulaCalculo", {TCallArg::Ref(unknown), TCallArg::Ref(one), vcl::Date(), "",
                                             TCallArg::Ref(bases), vcl::Variant(vcl::Null), "C",
                                             TCallArg::Ref(factor)})),
            "A simulação não está mais disponível. Simule novamente.");
  EXPECT_TRUE(Prices().empty());
}

TEST(SimulationStoreTest, ASimulationIsForgottenAfterItsExpiryAndWhenReplaced) {
  using Clock = appserver::SimulationStore::Clock;
  Clock::time_point now{};
  // The store asks this function for the time and now is captured by reference, so moving now
  // forward ages the simulations without waiting.
  appserver::SimulationStore store([&] { return now; });
  TDataPacket list;
  list.Fields = {{"IDMARCADO", TFieldType::FixedChar, 1}, {"CDPRODUTO", TFieldType::String, 10},
                 {"CDFILIAL", TFieldType::String, 4}};
  list.Rows = {{"S", "0000000001", "0001"}};
  // Read has to run before marked is moved into the store. The packet is held by a shared pointer
  // and handed over together with the reader built on its bytes.
  const auto add = [&] {
    auto bytes = std::make_shared<const Variant>(vcl::PacketToVariant(list));
    appserver::MarkedProducts marked(bytes->AsBytes());
    marked.Read();
    return store.Add(bytes, std::move(marked), {}).Token();
  };
  const std::string first = add();
  // 16 bytes are 128 bits; at six bits a character that takes 22 characters, as 21 would hold only
  // 126.
  EXPECT_EQ(first.size(), 22u);  // 16 random bytes
  now += appserver::SimulationStore::kExpiry - std::chrono::seconds(1);
  ASSERT_NE(store.Find(first), nullptr);
  // Almost two expiry times have now passed since the simulation was added, so it can still be
  // found only because the lookup above counted as a use.
  now += appserver::SimulationStore::kExpiry - std::chrono::seconds(1);
  EXPECT_NE(store.Find(first), nullptr) << "a use restarts its clock";
  // Exactly one expiry time after the last use is already too late; the limit itself is not
  // included.
  now += appserver::SimulationStore::kExpiry;
  EXPECT_EQ(store.Find(first), nullptr);
  EXPECT_TRUE(store.Empty()) << "its memory goes with it";
  const std::string second = add();
  const std::string third = add();
  EXPECT_NE(second, third);
  // The clock has not moved since second was added, so it is gone because third replaced it, not
  // because of its age.
  EXPECT_EQ(store.Find(second), nullptr);
  EXPECT_NE(store.Find(third), nullptr);
}

}  // namespace
