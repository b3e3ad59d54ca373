// The price calculation's methods: the product list, and the run that prices the marked products
// or reports each one it cannot price, through the client and the server.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "ServerFixture.h"
#include "platform/DateUtils.h"
#include "tests/appserver/PriceTableFixture.h"

namespace {

using namespace testing_server;

// The tests feed the packet a list call returned back into a run, as the screen would. The
// connection matters as much as the packet: the cost type given to the last list loaded on a
// connection decides what PC means in the runs made on it, so a test that mixes cost types must
// choose its connections with care.
class PriceCalculationTest : public testing_server::ConnectedServerTest {
 protected:
  using ConnectedServerTest::Call;
  // A null connection stands for the fixture's own conn_. Declaring this overload hides the
  // inherited Call by name, which is why the using declaration above has to stay.
  Variant Call(const std::string& method, std::vector<TCallArg> args,
               vcl::TSocketConnection* conn) {
    return (conn ? conn : conn_.get())->AppServer().Call(method, std::move(args));
  }
  // The list of the calculation screen at branch 0001, factor 001, with the screen's cost type.
  TDataPacket List(const char* first, const char* last, std::string cost_type = "01",
                   vcl::TSocketConnection* conn = nullptr, std::string all = "") {
    // Arguments passed with Ref need a variable to refer to, so even the fixed factor gets one.
    // cost_type and all are by-value parameters for the same reason, and whatever comes back in
    // them is dropped here.
    std::string factor = "001";
    return PacketOf(Call("GetProduto_Calc",
                         {"0001", first, last, "T", "3", TCallArg::Ref(cost_type), TCallArg::Ref(all),
                          "", TCallArg::Ref(factor)},
                         conn));
  }
  // The list comes in by value, so the caller's copy keeps its marks and can serve several runs.
  // Rows are counted from zero, and column 0 is IDMARCADO.
  static TDataPacket Marked(TDataPacket list, const std::vector<int>& rows) {
    for (const int i : rows) list.Rows[static_cast<std::size_t>(i)][0] = "S";
    return list;
  }
  // Prices the list with the marks it already carries. The reply is returned unopened so that a
  // test can take Payload from a run that went through or FailureOf from one that was refused. The
  // price bases are one comma-separated string.
  Variant Run(const TDataPacket& list, vcl::TDateTime date, std::string bases = "01,02",
              vcl::TSocketConnection* conn = nullptr) {
    std::string a1;
    double a2 = 0;
    std::string factor = "001";
    return Call("GetWhile",
                {TCallArg::Ref(a1), TCallArg::Ref(a2), date, "OUTRO", TCallArg::Ref(bases),
                 vcl::PacketToVariant(list), "C", TCallArg::Ref(factor)},
                conn);
  }
  Variant Run(const TDataPacket& list, std::vector<int> marked, vcl::TDateTime date,
              std::string bases = "01,02") {
    return Run(Marked(list, marked), date, std::move(bases));
  }
  // Reads the price table directly in the database, so what was stored is checked independently of
  // what the server's reply claims.
  std::vector<std::string> Prices() { return StoredPrices(*Db()); }
  void Exec(const std::string& statement) { *Db() << statement; }
  // The namespace has to be written out: inside the class the bare name would find this
  // one-argument member and the call would not compile.
  void FailPriceWritesOf(const std::string& product) { testing_server::FailPriceWritesOf(*Db(), product); }
  void LetPriceWritesThrough() { testing_server::LetPriceWritesThrough(*Db()); }
};

TEST_F(PriceCalculationTest, ListCarriesCostsFormulaAndCurrentPrice) {
  // The ZZZ makes the upper bound sort after 1010002 itself and after longer codes that begin with
  // it, since codes are compared as text.
  const TDataPacket list = List("1010001", "1010002ZZZ");
  ASSERT_EQ(list.Fields.size(), 9u);
  EXPECT_EQ(list.Fields[0], (vcl::TFieldDefData{"IDMARCADO", TFieldType::FixedChar, 1}));
  ASSERT_EQ(list.Rows.size(), 2u);
  EXPECT_EQ(list.Rows[0][0].AsString(), "N");
  EXPECT_EQ(list.Rows[0][1].AsString(), "0000000001");
  EXPECT_EQ(list.Rows[0][4].AsDouble(), 10.0);
  EXPECT_EQ(list.Rows[0][6].AsDouble(), 0.0);  // no base price yet
  EXPECT_EQ(list.Rows[0][7].AsString(), "PC+MO+FR");
  EXPECT_EQ(list.Rows[0][8].AsString(), "0001");
  EXPECT_EQ(List("", "ZZZZZZZZZZ").Rows.size(), 30u);
  // "All" lists everything for an open range only: codes of no product (no names shown) list
  // nothing.
  EXPECT_EQ(List("", "ZZZZZZZZZZ", "01", nullptr, "T").Rows.size(), 30u);
  EXPECT_TRUE(List("9990001", "9990002ZZZ", "01", nullptr, "T").Rows.empty());
}

TEST_F(PriceCalculationTest, RunStoresPricesOfMarkedProductsAndReportsFailures) {
  std::string factor = "001";
  // Both formulas use PC, MO and FR, because a formula that leaves out an item of the composition
  // is refused on saving. A negative result or a division by zero is no obstacle here; it only
  // comes to light when the run computes the price.
  ASSERT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", "0000000002", "MO-PC+FR", TCallArg::Ref(factor)}))
                  .IsNull());
  ASSERT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", "0000000003", "PC/(MO-MO)+FR",
                                               TCallArg::Ref(factor)})).IsNull());
  const TDataPacket list = List("1010001", "1010005ZZZ");
  const Variant result = Payload(Run(list, {0, 1, 2}, vcl::Date()));
  ASSERT_TRUE(result.IsArray());
  EXPECT_EQ(result[0].AsInteger(), 2);  // product 1 at both price bases
  const TDataPacket failed = vcl::PacketFromVariant(result[1]);
  ASSERT_EQ(failed.Fields.size(), 5u);
  EXPECT_EQ(failed.Fields[4].Name, "IDERRO");
  // Failures are reported once per product, not once per price base: two products failing at two
  // bases give two rows, while the count of stored prices above does go by base.
  ASSERT_EQ(failed.Rows.size(), 2u);
  EXPECT_EQ(failed.Rows[0][0].AsString(), "0000000002");
  EXPECT_EQ(failed.Rows[0][4].AsString(), "N");
  EXPECT_EQ(failed.Rows[0][3].AsDouble(), -16.17);  // 11% and 5% of 19,25 less 19,25, rounded
  EXPECT_EQ(failed.Rows[1][4].AsString(), "Z");
  EXPECT_TRUE(failed.Rows[1][3].IsNull()) << "a division by zero has no price";
  // 10 + 10% + 5%, recorded for the logged-in operator whatever the call says.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5 TESTE", "0000000001 02 11.5 TESTE"}));
  EXPECT_EQ(List("1010001", "1010001ZZZ").Rows[0][6].AsDouble(), 11.5);

  // Passed-list refresh sees the stored price and the costs.
  TDataPacket passed;
  passed.Fields = {{"IDMARCADO", TFieldType::FixedChar, 1}, {"CDPRODUTO", TFieldType::String, 10},
                   {"CDFILIAL", TFieldType::String, 4},     {"VRCUSTOATUAL", TFieldType::Float, 0},
                   {"VRCUSTANTPROD", TFieldType::Float, 0}, {"VRDIFCUSTPROD", TFieldType::Float, 0},
                   {"VRITEPREBASE", TFieldType::Float, 0}};
  // The cost and price columns go out null, so the values checked below can only have been filled
  // in by the server. The difference is the current cost less the previous one, 10 - 9,50 = 0,50.
  passed.Rows = {{"S", "0000000001", "0001", vcl::Null, vcl::Null, vcl::Null, vcl::Null}};
  const TDataPacket refreshed = PacketOf(Call("getPrecoProd_Calc", {vcl::PacketToVariant(passed)}));
  ASSERT_EQ(refreshed.Rows.size(), 1u);
  EXPECT_EQ(refreshed.Rows[0][3].AsDouble(), 10.0);
  EXPECT_EQ(refreshed.Rows[0][4].AsDouble(), 9.5);
  EXPECT_EQ(refreshed.Rows[0][5].AsDouble(), 0.5);
  EXPECT_EQ(refreshed.Rows[0][6].AsDouble(), 11.5);
}

TEST_F(PriceCalculationTest, PcIsTheCostOfTheCostTypeChosenForTheList) {
  struct Case {
    const char* cost_type;
    const char* price;  // of product 1: PC + 10% + 5%, costs 10 / 9,70 / 9,50
  };
  // 11,155 and 10,925 lie below the half in binary: rounded on their decimal value.
  const Case cases[] = {{"01", "11.5"}, {"02", "11.16"}, {"03", "10.93"}, {"", "11.5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cost_type);
    // Each case gets its own connection, so no cost type is left over from the case before.
    auto conn = Connect();
    const TDataPacket list = Marked(List("1010001", "1010001ZZZ", c.cost_type, conn.get()), {0});
    ASSERT_EQ(Payload(Run(list, vcl::Date(), "01", conn.get()))[0].AsInteger(), 1);
    // The comparison is with the whole table: a later run for the same product and base must
    // replace the earlier price, not add a second row.
    EXPECT_EQ(Prices(), (std::vector<std::string>{std::string("0000000001 01 ") + c.price + " TESTE"}));
  }
  // A connection that never loaded a list prices with the current cost; a type without a cost
  // of its own is refused.
  const TDataPacket list = Marked(List("1010001", "1010001ZZZ", "02"), {0});
  // The list was loaded with cost type 02, but on the fixture's connection. Run on this fresh one
  // it gives 11,5 and not 11,16, which shows that the cost type does not travel in the packet.
  auto fresh = Connect();
  ASSERT_EQ(Payload(Run(list, vcl::Date(), "01", fresh.get()))[0].AsInteger(), 1);
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5 TESTE"}));
  // Called only for its effect on the connection, so the reply is ignored. The list call takes the
  // unknown type; it is the run after it that refuses.
  List("1010001", "1010001ZZZ", "09", fresh.get());
  EXPECT_EQ(FailureOf(Run(list, vcl::Date(), "01", fresh.get())),
            "Tipo de Custo 09 não tem custo por produto.");

  // 1,005 is stored as 1,01.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = '1,005' WHERE CDPRODUTO = '0000000001'");
  // The formula is now a constant, so it makes no difference that this connection last loaded its
  // list with cost type 02. In binary 1,005 lies just below the half and would come out as 1,00 if
  // rounded as it stands.
  ASSERT_EQ(Payload(Run(list, vcl::Date(), "01"))[0].AsInteger(), 1);
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 1.01 TESTE"}));
}

TEST_F(PriceCalculationTest, ARunStoresAllItsPricesOrNone) {
  // A write that fails half-way through the run (here a trigger) takes the run's earlier writes
  // with it.
  FailPriceWritesOf("0000000010");
  const TDataPacket list = List("", "ZZZZZZZZZZ");
  std::vector<int> marked(20);
  for (int i = 0; i < 20; ++i) marked[i] = i;
  EXPECT_THROW(Run(list, marked, vcl::Date()), vcl::EServerError);
  EXPECT_TRUE(Prices().empty());
  LetPriceWritesThrough();
  // The same list and marks go through once the trigger is gone: 20 products at 2 price bases make
  // 40 prices.
  EXPECT_EQ(Payload(Run(list, marked, vcl::Date()))[0].AsInteger(), 40);
}

TEST_F(PriceCalculationTest, RunWithNothingFailedAndRefusedRuns) {
  const TDataPacket list = List("1010001", "1010001ZZZ");
  const Variant ok = Payload(Run(list, {0}, vcl::Date(), "02"));
  EXPECT_EQ(ok[0].AsInteger(), 1);
  // A run without failures returns null in place of the packet of failed products, so a caller
  // must test for null before decoding it.
  EXPECT_TRUE(ok[1].IsNull());

  EXPECT_EQ(FailureOf(Run(list, {0}, vcl::IncDay(vcl::Date(), -1))),
            "Validade inicial deve ser maior ou igual a data de hoje.");
  EXPECT_EQ(FailureOf(Run(list, {0}, vcl::Date(), "09")), "Preço Base 09 não cadastrado.");
  // Neither refused run touched the table: the one price left is that of the first run, at base 02
  // alone.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 02 11.5 TESTE"}));
}

// What the run cannot read is refused before anything is priced: no packet at all, or one that
// is not a list (reply errors), a list without the fields the run reads (a refusal).
TEST_F(PriceCalculationTest, AListTheRunCannotReadIsRefused) {
  // Folds both kinds of failure into one string. A refusal comes back as its bare message, an
  // exception from the server with "error: " in front, so the expected texts below also fix which
  // of the two it must be.
  const auto error_of = [&](const Variant& products) {
    std::string a1, bases = "01", factor = "001";
    double a2 = 0;
    try {
      return FailureOf(Call("GetWhile", {TCallArg::Ref(a1), TCallArg::Ref(a2), vcl::Date(), "", TCallArg::Ref(bases),
                                         products, "C", TCallArg::Ref(factor)}));
    } catch (const vcl::EServerError& e) {
      return "error: " + e.Message();
    }
  };
  EXPECT_EQ(error_of("0000000001"), "error: GetWhile espera o pacote de produtos: recebeu String.");
  // Only the start of the message is compared; rfind from position 0 is a starts-with test. The
  // rest is left open.
  EXPECT_EQ(error_of(Variant(vcl::Bytes{0x90})).rfind("error: GetWhile espera o pacote de produtos: ", 0), 0u);
  TDataPacket list;
  list.Fields = {{"IDMARCADO", TFieldType::FixedChar, 1}, {"CDPRODUTO", TFieldType::String, 0}};
  list.Rows = {{"S", "0000000001"}};
  EXPECT_EQ(error_of(vcl::PacketToVariant(list)), "Pacote de produtos sem os campos IDMARCADO, CDPRODUTO e CDFILIAL.");
  list.Fields.push_back({"CDFILIAL", TFieldType::String, 4});
  // Both rows carry a code that is too long, but the first is marked N and is passed over. The
  // error names row 2, so rows are counted from 1 and unmarked ones count too.
  list.Rows = {{"N", std::string(70000, '1'), "0001"}, {"S", std::string(70000, '1'), "0001"}};
  EXPECT_EQ(error_of(vcl::PacketToVariant(list)), "error: GetWhile: código longo demais na linha 2 do pacote de produtos.");
  EXPECT_TRUE(Prices().empty());
}

TEST_F(PriceCalculationTest, EveryRowNotMarkedNIsPricedAndARunOfNoneIsRefused) {
  TDataPacket list = List("1010001", "1010003ZZZ");
  for (auto& row : list.Rows) row[0] = "N";
  EXPECT_EQ(FailureOf(Run(list, vcl::Date(), "01")), "Produto deve ser informado.");
  // A list without rows gets the same refusal as one whose rows are all marked N.
  list.Rows.clear();
  EXPECT_EQ(FailureOf(Run(list, vcl::Date(), "01")), "Produto deve ser informado.");
  EXPECT_TRUE(Prices().empty());

  // Marks the calculation screen counts as marked when it loads a passed list.
  list = List("1010001", "1010003ZZZ");
  // Only N leaves a product out. The X and the empty mark both count, so products 1 and 3 are
  // priced at one base each, which makes two prices.
  list.Rows[0][0] = "X";
  list.Rows[1][0] = "N";
  list.Rows[2][0] = "";
  const Variant result = Payload(Run(list, vcl::Date(), "01"));
  EXPECT_EQ(result[0].AsInteger(), 2);
  EXPECT_TRUE(result[1].IsNull());
  ASSERT_EQ(Prices().size(), 2u);
  // Thirteen characters cover the ten of the product code, a space and the two of the price base,
  // leaving the price itself out of the comparison.
  EXPECT_EQ(Prices()[0].substr(0, 13), "0000000001 01");
  EXPECT_EQ(Prices()[1].substr(0, 13), "0000000003 01");
}

TEST_F(PriceCalculationTest, AnAbbreviationEndingOutsideAsciiIsAnItemOfTheFormula) {
  // In UTF-8 the final letter takes two bytes, neither of them ASCII. A reader of formulas that
  // took only ASCII letters for a name would stop after the M and not find the item.
  Exec("INSERT INTO ITFORPRECO (CDITFORPRECO, NMITFORPRECO, SGITFORPRECO) VALUES ('007', 'Mão extra', 'MÃ')");
  // The new item joins product 1 at 20% with a blank formula text, so the product's old formula no
  // longer uses every item and must be refused until it is rewritten.
  Exec("INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
       "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000001', '001', '007', 20, ' ', 900)");
  std::string factor = "001";
  EXPECT_EQ(FailureOf(Call("SetUpdFormPreco", {"0001", "0000000001", "PC+MO+FR", TCallArg::Ref(factor)})),
            "Todos os itens de composição devem ser utilizados na fórmula.");
  ASSERT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", "0000000001", "MO+FR+MÃ+PC", TCallArg::Ref(factor)}))
                  .IsNull());
  EXPECT_EQ(List("1010001", "1010001ZZZ").Rows[0][7].AsString(), "MO+FR+MÃ+PC");
  const Variant result = Payload(Run(List("1010001", "1010001ZZZ"), {0}, vcl::Date(), "01"));
  EXPECT_EQ(result[0].AsInteger(), 1);
  EXPECT_TRUE(result[1].IsNull());
  // 10 + 10% + 5% + 20%.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 13.5 TESTE"}));
}

// Where a composition's items carry different texts (written by another tool), every reader
// takes the formula of the lowest item code that has one.
TEST_F(PriceCalculationTest, ListRunEditorAndRegistrationReadAProductsFormulaAlike) {
  // Product 3 has differing texts, and that of item 001 must win. Product 4, set up next, has a
  // blank at item 001, so the text of its following item must be taken instead.
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = CASE CDITFORPRECO WHEN '001' THEN 'PC*2+MO+FR' "
       "ELSE 'PC+MO+FR' END WHERE CDFILIAL = '0001' AND CDFATPRECO = '001' AND CDPRODUTO = '0000000003'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = CASE CDITFORPRECO WHEN '001' THEN ' ' "
       "ELSE 'PC+MO*2+FR' END WHERE CDFILIAL = '0001' AND CDFATPRECO = '001' AND CDPRODUTO = '0000000004'");
  const std::map<std::string, std::string> expected = {{"0000000003", "PC*2+MO+FR"},
                                                       {"0000000004", "PC+MO*2+FR"}};
  const TDataPacket list = List("1010003", "1010004ZZZ");
  ASSERT_EQ(list.Rows.size(), 2u);
  for (const auto& row : list.Rows) {
    const std::string product = row[1].AsString();
    SCOPED_TRACE(product);
    EXPECT_EQ(row[7].AsString(), expected.at(product));  // the list

    std::string code = product, factor = "001";
    const TDataPacket items = PacketOf(Call("GetItemFormPreco", {"0001", TCallArg::Ref(code), TCallArg::Ref(factor)}));
    ASSERT_EQ(items.Rows.size(), 2u);
    for (const auto& item : items.Rows) EXPECT_EQ(item[6].AsString(), expected.at(product));  // the editor

    // Counts the offers because the product's rows hold different texts: a search that told them
    // apart by text would offer the product twice.
    int offered = 0;
    for (const auto& form : PacketOf(Call("GetPesqForm", {"0001"})).Rows) {
      if (form[3].AsString() != product) continue;
      ++offered;
      EXPECT_EQ(form[2].AsString(), expected.at(product));  // the registration's search
    }
    EXPECT_EQ(offered, 1);
  }
  // The run: product 3 at twice its cost plus its two items' percentages of it.
  const double cost = list.Rows[0][4].AsDouble();
  double percentages = 0;
  // The percentages are read from the server and not written out here, so the expected price
  // follows the fixture's data.
  for (const auto& item : PacketOf(Call("GetItens", {"0001", "0000000003", "001"})).Rows) {
    percentages += item[3].AsDouble();
  }
  ASSERT_EQ(Payload(Run(list, {0}, vcl::Date(), "01"))[0].AsInteger(), 1);
  double price = 0;
  *Db() << "SELECT VRITEPREBASE FROM ITEMPRECOBASE WHERE CDPRODUTO = '0000000003'", soci::into(price);
  // The stored price is rounded to the cent and may differ from the exact value by up to 0,005;
  // the tolerance leaves a little room above that.
  EXPECT_NEAR(price, cost * 2 + cost * percentages / 100, 0.006);

  // The registration copies it, picked or taken over by a new item.
  std::string level = "3", first = "1010005", last = "1010005", picked = "0000000003", factor = "001";
  ASSERT_EQ(Payload(Call("CadastroAutomatico", {"0001", TCallArg::Ref(level), TCallArg::Ref(first),
                                                TCallArg::Ref(last), "", 0.0, TCallArg::Ref(picked),
                                                TCallArg::Ref(factor), "001"})).AsInteger(), 1);
  // Now no product is picked and item 004 is added at 3%, so the new row has to take the formula
  // product 4 already has.
  first = last = "1010004";
  picked.clear();
  ASSERT_EQ(Payload(Call("CadastroAutomatico", {"0001", TCallArg::Ref(level), TCallArg::Ref(first),
                                                TCallArg::Ref(last), "004", 3.0, TCallArg::Ref(picked),
                                                TCallArg::Ref(factor), ""})).AsInteger(), 1);
  auto sql = Db();
  std::string copied, taken;
  *sql << "SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDPRODUTO = '0000000005' AND CDITFORPRECO = '002'",
      soci::into(copied);
  *sql << "SELECT DSFORMCALCPRECO FROM FORMPRECOPCIO WHERE CDPRODUTO = '0000000004' AND CDITFORPRECO = '004'",
      soci::into(taken);
  // Product 3's own row for item 002 holds PC+MO+FR. Finding the text of item 001 here shows that
  // the copy takes the formula in force for the product, not each row's own text.
  EXPECT_EQ(copied, "PC*2+MO+FR");
  EXPECT_EQ(taken, "PC+MO*2+FR");
}

TEST_F(PriceCalculationTest, TheListGoesByValueAndIsNotSentBack) {
  // The module is called directly, without client or connection, so that the argument array can be
  // examined after the call.
  appserver::RdmOpcioPrBase module(Db(), testing_server::kOperator);
  const TDataPacket list = Marked(List("1010001", "1010001ZZZ"), {0});
  vcl::VariantArray args{"", 0.0, vcl::Date(), "OUTRO", "01", vcl::PacketToVariant(list), "C", "001"};
  EXPECT_EQ(Payload(module.Call("GetWhile", args))[0].AsInteger(), 1);
  // The call empties the packet's place in the caller's array, so this array cannot be used for a
  // second run without putting the list back.
  EXPECT_TRUE(args[5].IsNull());
  EXPECT_EQ(args[4].AsString(), "01");  // the resolved price bases, by reference
}

}  // namespace
