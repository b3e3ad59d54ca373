// The journal of runs through the client and the server: what a run, a registration and an
// undo record, what an undo puts back, when it is refused, who may undo, a product's history,
// and a database of before the journal gaining it at start.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>

#include "ServerFixture.h"
#include "appserver/JournalBlock.h"
#include "appserver/PacketQuery.h"
#include "platform/DateUtils.h"
#include "tests/appserver/PriceTableFixture.h"

namespace {

using namespace testing_server;

// Makes price runs through a client connection and compares the journal's packets and the price
// table with worked-out values. In the server tests a list is fetched and marked, run, and then
// found again as the newest journal entry, whose number leads to its review or its undo. Direct
// SQL between these calls plays the other programs that share the tables. The block test packs and
// unpacks journal bytes with no server, and the upgrade test builds an old database, starts the
// session factory on it and calls the data module directly.
constexpr const char* kOther = "OUTRO";
constexpr const char* kOtherPassword = "Senha-Do-Outro-42";

// Gives a date as zero-padded text for splicing into SQL, such as 2001-02-03: ten characters and
// the terminator, well within the buffer.
std::string iso(vcl::TDateTime date) {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(date, year, month, day);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

// A column's cells as text, numbers with a point whatever the session's separator, Null as "".
std::vector<std::string> column(const TDataPacket& packet, const char* name) {
  // A negative index means that the packet has no field of this name.
  const int at = packet.FieldIndex(name);
  EXPECT_GE(at, 0) << name;
  std::vector<std::string> values;
  for (const auto& row : packet.Rows) {
    const Variant& cell = row[static_cast<std::size_t>(at)];
    if (cell.Type() == vcl::VarType::Double) {
      char text[32];
      // to_chars writes the shortest text that reads back as the same number, so 5.0 gives "5" and
      // 11.5 gives "11.5". It adds no terminator, so the string is built up to the returned end
      // pointer.
      values.emplace_back(text, std::to_chars(text, text + sizeof(text), cell.AsDouble()).ptr);
    } else {
      values.push_back(vcl::VarToStr(cell));
    }
  }
  return values;
}

// Helpers for journal tests, built on one another: Run calls List, and LastEntry calls Entries.
// Those with a conn parameter use the fixture's own connection when it is null, so a test can act
// as the second operator by passing that operator's connection.
class JournalTest : public ConnectedServerTest {
 protected:
  void SetUp() override {
    ConnectedServerTest::SetUp();
    appserver::SaveOperator(*Db(), kOther, "Outro Operador", kOtherPassword);
  }

  // The calculation list of products 1 to 5 at branch 0001 and factor 001, `marked` (rows from
  // 0) marked.
  TDataPacket List(const std::vector<int>& marked, vcl::TSocketConnection* conn = nullptr) {
    // The Ref arguments need named variables, as the server may write to them.
    std::string cost_type = "01", all, factor = "001";
    TDataPacket list = PacketOf((conn ? conn : conn_.get())->AppServer().Call(
        "GetProduto_Calc", {"0001", "1010001", "1010005ZZZ", "T", "3", TCallArg::Ref(cost_type),
                            TCallArg::Ref(all), "", TCallArg::Ref(factor)}));
    // Cell 0 set to "S" marks the row. Indexes must lie within the five products listed.
    for (const int i : marked) list.Rows[static_cast<std::size_t>(i)][0] = "S";
    return list;
  }
  // A run of the list at these bases, valid from `date`: the payload.
  Variant Run(const std::vector<int>& marked, std::string bases = "01,02",
              vcl::TDateTime date = vcl::Date(), vcl::TSocketConnection* conn = nullptr) {
    // The list comes over the same connection as the run, so both calls belong to one operator.
    const TDataPacket list = List(marked, conn);
    std::string a1, factor = "001";
    double a2 = 0;
    // Element 0 of the payload is the number of prices stored: two marked products at two bases
    // give 4.
    return Payload((conn ? conn : conn_.get())->AppServer().Call(
        "GetWhile", {TCallArg::Ref(a1), TCallArg::Ref(a2), date, "", TCallArg::Ref(bases),
                     vcl::PacketToVariant(list), "C", TCallArg::Ref(factor)}));
  }
  // Entries come newest first, so a limit of 1 yields the latest.
  TDataPacket Entries(int limit = 100) { return PacketOf(Call("GetCalculos", {limit})); }
  // Needs at least one entry in the journal. Read it before any later run or undo, which would add
  // a newer one.
  long long LastEntry() { return Entries(1).Rows.at(0)[0].AsInteger(); }
  // Returns the whole answer rather than its payload, so a test can hand it to FailureOf or to
  // Payload.
  Variant Undo(long long run, vcl::TSocketConnection* conn = nullptr) {
    return (conn ? conn : conn_.get())->AppServer().Call("EstornaCalculo", {Variant(run)});
  }
  // Taken before and after a step, these lists show whether the stored prices changed.
  std::vector<std::string> Prices() { return StoredPrices(*Db()); }
  void Exec(const std::string& statement) { *Db() << statement; }
};

// Three products are marked at two bases. Products 1 and 2 give four prices, one of them over a
// price already there, and product 3 fails for want of a cost.
TEST_F(JournalTest, ARunIsJournalledWithWhatItsPricesReplaced) {
  const std::string today = iso(vcl::Date());
  // A price another program wrote, and a product without a cost of the run's type.
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000001', '01', '" + today + "', 5, 'OUTRO')");
  // A cost of zero counts as no cost, which makes product 3 fail.
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000003'");
  ASSERT_EQ(Run({0, 1, 2})[0].AsInteger(), 4);
  const long long first = LastEntry();

  const TDataPacket entries = Entries();
  ASSERT_EQ(entries.Rows.size(), 1u);
  // Cells are read by position: 1 is the kind of entry, 4 the operator, 9 the validity date, 10 to
  // 12 the counts, 13 the run an undo took back and 14 the undo of a run.
  const auto& e = entries.Rows[0];
  EXPECT_EQ(vcl::VarToStr(e[1]), "C");
  EXPECT_EQ(vcl::VarToStr(e[4]), kOperator);
  EXPECT_EQ(vcl::VarToStr(e[5]), "0001");
  EXPECT_EQ(vcl::VarToStr(e[6]), "001");
  EXPECT_EQ(vcl::VarToStr(e[7]), "01");
  EXPECT_EQ(vcl::VarToStr(e[8]), "01,02");
  EXPECT_EQ(vcl::DateOf(e[9].AsDate()).value, vcl::Date().value);
  // Start and end may fall on the same clock reading, hence not strictly less.
  EXPECT_LE(e[2].AsDate().value, e[3].AsDate().value);
  // A TDateTime counts days, so 1.0 / 24 is one hour. A time written in a zone an hour or more
  // away would fail.
  EXPECT_LT(std::fabs(e[3].AsDate().value - vcl::Now().value), 1.0 / 24);
  EXPECT_EQ(e[10].AsInteger(), 3);  // marked
  EXPECT_EQ(e[11].AsInteger(), 4);  // prices stored
  // Failures are counted by product: product 3 fails at both bases and still counts once.
  EXPECT_EQ(e[12].AsInteger(), 1);  // failed
  EXPECT_TRUE(e[13].IsNull());
  EXPECT_TRUE(e[14].IsNull()) << "a run that stands has no undo";

  // Old, new, change and its percentage per product and base; the failed product once per base.
  const TDataPacket review = PacketOf(Call("GetPrecosCalculo", {Variant(first)}));
  ASSERT_EQ(review.Fields.size(), 9u);
  EXPECT_EQ(column(review, "CDPRODUTO"), (std::vector<std::string>{"0000000001", "0000000001", "0000000002",
                                                                   "0000000002", "0000000003", "0000000003"}));
  EXPECT_EQ(column(review, "CDARVPROD")[0], "1010001");
  EXPECT_EQ(column(review, "CDPRECOBASE"), (std::vector<std::string>{"01", "02", "01", "02", "01", "02"}));
  // The planted price of 5 is the one value this run replaced. An empty text here means there was
  // no earlier price, not a price of zero.
  EXPECT_EQ(column(review, "VRPRECOATUAL"), (std::vector<std::string>{"5", "", "", "", "", ""}));
  EXPECT_EQ(column(review, "VRPRECONOVO"), (std::vector<std::string>{"11.5", "11.5", "22.33", "22.33", "", ""}));
  // 11.5 - 5 = 6.5, and the next check has 6.5 / 5 = 130 %. Without an old price neither can be
  // worked out, so both stay empty.
  EXPECT_EQ(column(review, "VRVARIACAO"), (std::vector<std::string>{"6.5", "", "", "", "", ""}));
  EXPECT_EQ(column(review, "VRPERVARIACAO"), (std::vector<std::string>{"130", "", "", "", "", ""}));
  EXPECT_EQ(column(review, "IDERRO"), (std::vector<std::string>{"", "", "", "", "C", "C"}));

  // The same day's second run finds the first one's prices; the limit takes the newest.
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 20 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
  // Cost 20 gives 23 where cost 10 gave 11.5, a price of cost plus 15 %.
  ASSERT_EQ(Run({0}, "02")[0].AsInteger(), 1);
  const TDataPacket second = PacketOf(Call("GetPrecosCalculo", {Variant(LastEntry())}));
  ASSERT_EQ(second.Rows.size(), 1u);
  EXPECT_EQ(column(second, "VRPRECOATUAL"), std::vector<std::string>{"11.5"});
  EXPECT_EQ(column(second, "VRPRECONOVO"), std::vector<std::string>{"23"});
  EXPECT_EQ(Entries(1).Rows.size(), 1u);
  // Entry numbers rise with each new entry, which is what lets the newest be found by number.
  EXPECT_GT(LastEntry(), first);

  // A registration is an entry of its own.
  ASSERT_EQ(Payload(Call("CadastroAutomatico", {"0001", "3", "1010001", "1010003", "003", 2.5, "", "001", ""}))
                .AsInteger(),
            3);
  // The registration covered three products and stored no price; its parameters are kept as text
  // in cell 15, with the decimal comma of 2,5%.
  const vcl::PacketRow registration = Entries(1).Rows.at(0);
  EXPECT_EQ(vcl::VarToStr(registration[1]), "A");
  EXPECT_EQ(registration[10].AsInteger(), 3);
  EXPECT_EQ(vcl::VarToStr(registration[15]), "Item 003 a 2,5% de 1010001 a 1010003 (nível 3)");

  // Zero lies just below the accepted range of 1 to 10000.
  EXPECT_EQ(FailureOf(Call("GetCalculos", {0})), "O número de cálculos deve estar entre 1 e 10000.");
  EXPECT_EQ(FailureOf(Call("GetPrecosCalculo", {999})), "Cálculo 999 não encontrado.");
}

// Two runs are stacked on a foreign price and taken back newest first. Each undo must return
// exactly the snapshot made before its run, including rows that did not exist then.
TEST_F(JournalTest, AnUndoPutsBackWhatTheRunReplacedAndRemovesWhatItAdded) {
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000001', '01', '" + iso(vcl::Date()) + "', 5, 'OUTRO')");
  const std::vector<std::string> before = Prices();
  ASSERT_EQ(Run({0, 1})[0].AsInteger(), 4);
  const long long first = LastEntry();
  const std::vector<std::string> after_first = Prices();
  // The raised cost makes the second run's prices differ from the first's, so a wrong restore
  // would show in the snapshots.
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 20 WHERE CDFILIAL = '0001'");
  ASSERT_EQ(Run({0, 1, 2})[0].AsInteger(), 6);
  const long long second = LastEntry();

  // The second run wrote over products 1 and 2. Product 3 was not in the first run, so the refusal
  // leaves it out.
  EXPECT_EQ(FailureOf(Undo(first)),
            "O cálculo " + std::to_string(first) +
                " não pode ser estornado: preços alterados depois dele em 2 produtos. Produtos: "
                "1010001, 1010002.");
  const Variant undone = Payload(Undo(second));
  ASSERT_TRUE(undone.IsArray());
  // Six prices are taken back: four return to the first run's values, and product 3's two are
  // removed. Element 0 is the number of the undo's own entry.
  EXPECT_EQ(undone[1].AsInteger(), 6);
  EXPECT_EQ(Prices(), after_first);
  const long long undo = undone[0].AsInteger();
  const TDataPacket entries = Entries();
  // Newest first: the undo at 0, the second run at 1 and the first run at 2.
  ASSERT_EQ(entries.Rows.size(), 3u);
  EXPECT_EQ(vcl::VarToStr(entries.Rows[0][1]), "E");
  EXPECT_EQ(entries.Rows[0][0].AsInteger(), undo);
  // The link is kept both ways: the undo names its run in cell 13, and the run names its undo in
  // cell 14.
  EXPECT_EQ(entries.Rows[0][13].AsInteger(), second);
  EXPECT_EQ(entries.Rows[0][11].AsInteger(), 6);
  EXPECT_EQ(entries.Rows[1][14].AsInteger(), undo) << "the run names the undo that took it back";

  // Then the first run can go: the other program's price comes back with its operator.
  ASSERT_FALSE(Payload(Undo(first)).IsNull());
  EXPECT_EQ(Prices(), before);
  // Refused here are a run already undone, an entry that is itself an undo, and a number not in
  // the journal.
  const struct {
    long long number;
    std::string refusal;
  } refused[] = {
      {second, "O cálculo " + std::to_string(second) + " já foi estornado (lançamento " + std::to_string(undo) + ")."},
      {undo, "O lançamento " + std::to_string(undo) + " do diário é um estorno: só cálculos de preço podem ser estornados."},
      {9999, "Cálculo 9999 não encontrado."},
  };
  for (const auto& r : refused) EXPECT_EQ(FailureOf(Undo(r.number)), r.refusal);
  ASSERT_EQ(Payload(Call("CadastroAutomatico", {"0001", "3", "1010001", "1010003", "003", 2.5, "", "001", ""}))
                .AsInteger(),
            3);
  EXPECT_EQ(FailureOf(Undo(LastEntry())),
            "O lançamento " + std::to_string(LastEntry()) +
                " do diário é um cadastro automático: só cálculos de preço podem ser estornados.");
}

// Each case makes a run, lets one change happen, and then tries to undo the run. Changes to the
// run's own rows block it; those that leave its rows as it wrote them do not.
TEST_F(JournalTest, AnUndoIsRefusedWhenAnyOfItsPricesChangedSince) {
  const std::string today = iso(vcl::Date());
  struct Case {
    const char* name;
    std::function<void()> change;
    // Holds the end of the refusal from the count onwards, so singular and plural wording are both
    // checked.
    std::string products;  // named in the refusal; empty: the undo goes through
  };
  // Rewriting a price blocks the undo even when the value is equal, as the case of the same prices
  // shows. A run for tomorrow writes other rows, and a registration writes no prices. In the
  // undone case the comma operator makes the run first and then reads its number.
  const Case cases[] = {
      {"another program changes a price",
       [&] { Exec("UPDATE ITEMPRECOBASE SET VRITEPREBASE = 1 WHERE CDPRODUTO = '0000000002' AND CDPRECOBASE = '02'"); },
       "1 produto. Produto: 1010002."},
      {"another program removes a row",
       [&] { Exec("DELETE FROM ITEMPRECOBASE WHERE CDPRODUTO = '0000000001' AND CDPRECOBASE = '01'"); },
       "1 produto. Produto: 1010001."},
      {"a later run stores the same prices", [&] { Run({0, 1}); }, "2 produtos. Produtos: 1010001, 1010002."},
      {"a later run at one of its bases", [&] { Run({1}, "02"); }, "1 produto. Produto: 1010002."},
      {"a later run that was undone", [&] { ASSERT_EQ(FailureOf(Undo((Run({0}), LastEntry()))), ""); }, ""},
      {"a later run of another day", [&] { Run({0, 1}, "01,02", vcl::IncDay(vcl::Date(), 1)); }, ""},
      {"a registration", [&] { Call("CadastroAutomatico", {"0001", "3", "1010001", "1010003", "003", 2.5, "", "001", ""}); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the day's prices so that a case does not start on the last one's. The journal keeps
    // its entries, so the run's number is read afresh.
    Exec("DELETE FROM ITEMPRECOBASE WHERE DTVALIPREBASE = '" + today + "'");
    ASSERT_EQ(Run({0, 1})[0].AsInteger(), 4);
    // Read before the change, which may add entries of its own.
    const long long run = Entries(1).Rows.at(0)[0].AsInteger();
    c.change();
    // Taken after the change, so the comparison below shows that the refused undo left that change
    // in place.
    const std::vector<std::string> prices = Prices();
    const Variant result = Undo(run);
    if (c.products.empty()) {
      EXPECT_EQ(FailureOf(result), "");
      continue;
    }
    EXPECT_EQ(FailureOf(result), "O cálculo " + std::to_string(run) +
                                     " não pode ser estornado: preços alterados depois dele em " + c.products);
    EXPECT_EQ(Prices(), prices) << "a refused undo writes nothing";
  }
}

TEST_F(JournalTest, OnlyTheOperatorWhoRanItOrOneAllowedMayUndoARun) {
  ASSERT_EQ(Run({0})[0].AsInteger(), 2);
  const long long run = LastEntry();
  // A second session beside the fixture's own, logged in as the other operator.
  auto other = Connect(appserver::kRdmOpcioPrBase, kOther, kOtherPassword);
  EXPECT_EQ(FailureOf(Undo(run, other.get())),
            "Somente o operador TESTE, que fez o cálculo " + std::to_string(run) +
                ", ou um operador autorizado a estornar cálculos de outros pode estorná-lo.");
  // The other operator stays connected while the permission changes, and the next undo obeys it:
  // no new login is needed.
  appserver::SetMayUndoOthers(*Db(), kOther, true);
  ASSERT_EQ(FailureOf(Undo(run, other.get())), "");
  // The table held no prices before the run, so its undo leaves none.
  EXPECT_TRUE(Prices().empty());
  EXPECT_EQ(vcl::VarToStr(Entries(1).Rows.at(0)[4]), kOther) << "the undo is the undoing operator's";

  // Withdrawn, the permission leaves an operator its own runs only.
  appserver::SetMayUndoOthers(*Db(), kOther, false);
  ASSERT_EQ(Run({0})[0].AsInteger(), 2);
  // The same session is refused again, this time for a run by the first operator made after the
  // withdrawal.
  EXPECT_NE(FailureOf(Undo(LastEntry(), other.get())), "");
  // One product at one base gives one price, and this run belongs to the other operator, who may
  // undo it without the permission.
  ASSERT_EQ(Run({1}, "01", vcl::Date(), other.get())[0].AsInteger(), 1);
  EXPECT_EQ(FailureOf(Undo(LastEntry(), other.get())), "");
  // An operator that does not exist raises an error instead of being skipped.
  EXPECT_THROW(appserver::SetMayUndoOthers(*Db(), "NINGUEM", true), vcl::Exception);
}

// Product 1 gets a price of 2001 from outside, a run valid today at cost 10 and a run valid
// tomorrow at cost 20. One of tomorrow's prices is then overwritten by hand.
TEST_F(JournalTest, AProductsHistoryShowsEachPriceWithTheRunThatStoredItAndItsCosts) {
  const vcl::TDateTime tomorrow = vcl::IncDay(vcl::Date(), 1);
  Exec("INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000001', '01', '2001-02-03', 7, 'OUTRO')");
  ASSERT_EQ(Run({0})[0].AsInteger(), 2);
  const long long today_run = LastEntry();
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 20 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
  ASSERT_EQ(Run({0}, "01,02", tomorrow)[0].AsInteger(), 2);
  const long long tomorrow_run = LastEntry();
  // Another program writes over one of the second run's prices.
  Exec("UPDATE ITEMPRECOBASE SET VRITEPREBASE = 99 WHERE CDPRECOBASE = '02' AND DTVALIPREBASE = '" +
       iso(tomorrow) + "'");

  // The payload holds three packets: the prices, the product's present costs, and the cost that
  // each run used.
  const Variant history = Payload(Call("GetHistoricoPreco", {"0001", "0000000001"}));
  ASSERT_TRUE(history.IsArray());
  const TDataPacket prices = vcl::PacketFromVariant(history[0]);
  // Per base in the order the prices came: what another program wrote before the runs, each
  // run's price, and what another program wrote over a run's since.
  EXPECT_EQ(column(prices, "CDPRECOBASE"), (std::vector<std::string>{"01", "01", "01", "02", "02", "02"}));
  // Base 01 has the old 7, then 11.5 from cost 10 and 23 from cost 20. Base 02 has the same two
  // runs, then the 99 written over the second: the journal still supplies the 23 that the price
  // table has lost.
  EXPECT_EQ(column(prices, "VRITEPREBASE"), (std::vector<std::string>{"7", "11.5", "23", "11.5", "23", "99"}));
  // The last row still names TESTE because the SQL changed the price and not the operator. Its
  // empty run number below is what tells it apart.
  EXPECT_EQ(column(prices, "CDOPERADOR"),
            (std::vector<std::string>{"OUTRO", "TESTE", "TESTE", "TESTE", "TESTE", "TESTE"}));
  const std::string a = std::to_string(today_run), b = std::to_string(tomorrow_run);
  EXPECT_EQ(column(prices, "NRCALCPRECO"), (std::vector<std::string>{"", a, b, a, b, ""}));
  // The two runs have different validity dates, so neither replaced a price.
  EXPECT_EQ(column(prices, "VRPRECOANT"), (std::vector<std::string>{"", "", "", "", "", ""}));
  EXPECT_EQ(vcl::DateOf(prices.Rows[2][2].AsDate()).value, tomorrow.value);
  EXPECT_EQ(vcl::VarToStr(prices.Rows[0][1]), "Preço de Venda");

  const TDataPacket costs = vcl::PacketFromVariant(history[1]);
  EXPECT_EQ(column(costs, "CDTIPOCUSTO"), (std::vector<std::string>{"01", "02", "03"}));
  // The update of VRCUSTOATUAL shows in cost type 01 alone; types 02 and 03 keep their values.
  EXPECT_EQ(column(costs, "VRCUSTO"), (std::vector<std::string>{"20", "9.7", "9.5"}));
  const TDataPacket cost_history = vcl::PacketFromVariant(history[2]);
  EXPECT_EQ(column(cost_history, "NRCALCPRECO"), (std::vector<std::string>{a, b}));
  // Run costs come from the journal: the first run keeps its 10 although the present cost is 20.
  EXPECT_EQ(column(cost_history, "VRCUSTO"), (std::vector<std::string>{"10", "20"}));

  // A second run of the same validity date: both prices are in the history, the later one
  // with the price it replaced.
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 30 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
  ASSERT_EQ(Run({0}, "01")[0].AsInteger(), 1);
  const TDataPacket again =
      vcl::PacketFromVariant(Payload(Call("GetHistoricoPreco", {"0001", "0000000001"}))[0]);
  // Cost 30 gives 34.5 for today at base 01. It stands before tomorrow's 23 although its run came
  // later, because the validity date orders the rows first.
  EXPECT_EQ(column(again, "VRITEPREBASE"), (std::vector<std::string>{"7", "11.5", "34.5", "23", "11.5", "23", "99"}));
  // Row 2 is the 34.5, which replaced the 11.5 of the day's first run.
  EXPECT_EQ(column(again, "VRPRECOANT")[2], "11.5");
  EXPECT_EQ(column(again, "NRCALCPRECO")[2], std::to_string(LastEntry()));
  EXPECT_EQ(FailureOf(Call("GetHistoricoPreco", {"0001", "0000099999"})), "Produto 0000099999 não cadastrado.");
  EXPECT_EQ(FailureOf(Call("GetHistoricoPreco", {"0009", "0000000001"})), "Filial 0009 não cadastrada.");
}

// Packs three products and reads them back in the same order, covering absent old prices, an
// absent cost, a negative old price and a very large one. Then it cuts the bytes short.
TEST(JournalBlockTest, ABlockReadsBackWhatWasPackedAndABrokenOneIsRefused) {
  // The 2 is the number of bases, so every Add below passes two old prices.
  appserver::JournalBlockWriter writer(2);
  // An old price is a present flag, the value and its operator; none has the flag off.
  const appserver::OldPrice none{}, by_a{true, 1.25, "A"}, by_b{true, -0.5, "BB"};
  const appserver::OldPrice first[] = {by_a, none}, second[] = {none, by_b}, third[] = {by_b, by_a};
  writer.Add("0000000001", 10.5, 3, first);
  // NaN stands for no cost and comes back as an empty optional.
  writer.Add("0000000002", 11, std::nan(""), second);
  writer.Add("0000000100", 1e12, 0, third);
  // Products must be added in ascending order, and 99 comes after 100 here. The refused Add leaves
  // the block as it was: the reader below finds three products and then the end.
  EXPECT_THROW(writer.Add("0000000099", 1, 1, first), vcl::EInvalidOperation);
  const std::string bytes = writer.Bytes();

  appserver::JournalBlockReader reader(bytes);
  appserver::JournalPrice p;
  // Next fills p and returns false at the end of the block. The same p is reused, so each call
  // must clear what the last product left, such as its cost of 3.
  ASSERT_TRUE(reader.Next(p));
  EXPECT_EQ(p.product, "0000000001");
  EXPECT_EQ(p.price, 10.5);
  EXPECT_EQ(p.cost, 3.0);
  EXPECT_EQ(p.old, (std::vector<std::optional<double>>{1.25, std::nullopt}));
  // A base without an old price has an empty operator as well.
  EXPECT_EQ(p.old_operator, (std::vector<std::string>{"A", ""}));
  ASSERT_TRUE(reader.Next(p));
  EXPECT_EQ(p.product, "0000000002");
  EXPECT_FALSE(p.cost);
  EXPECT_EQ(p.old, (std::vector<std::optional<double>>{std::nullopt, -0.5}));
  EXPECT_EQ(p.old_operator, (std::vector<std::string>{"", "BB"}));
  ASSERT_TRUE(reader.Next(p));
  EXPECT_EQ(p.product, "0000000100");
  EXPECT_EQ(p.price, 1e12);
  EXPECT_EQ(p.old_operator, (std::vector<std::string>{"BB", "A"}));
  EXPECT_FALSE(reader.Next(p));

  // The cuts leave nothing at all, the first two bytes, and everything but the last three.
  for (const std::size_t cut : {std::size_t{0}, std::size_t{2}, bytes.size() - 3}) {
    // Either the constructor or a later Next may raise the error, so both stand inside the check
    // and the loop reads on until it comes.
    EXPECT_THROW(
        {
          appserver::JournalBlockReader broken(bytes.substr(0, cut));
          while (broken.Next(p)) {
          }
        },
        vcl::EDatabaseError)
        << cut;
  }
}

// A database made before the journal, from the schema as it stood then, with the demo's rows.
class JournalUpgradeTest : public ::testing::Test {
 protected:
  // Builds the old database by running the schema file of the engine in use, then fills it with 30
  // demo products, an operator and one price from 2001.
  void SetUp() override {
    dir_ = FreshTestDir("upgrade");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "old.db").string());
    auto sql = database_->Open();
    std::ifstream in(std::string(PED_SOURCE_DIR) + "/tests/appserver/fixtures/schema_before_journal." +
                     (test_db::OnPostgresql() ? "postgresql" : "sqlite") + ".sql");
    ASSERT_TRUE(in) << "fixture schema";
    std::stringstream text;
    text << in.rdbuf();
    // Statement by statement: comments dropped, split at the semicolons (none inside a literal).
    std::string statement, line;
    std::istringstream lines(text.str());
    while (std::getline(lines, line)) {
      // Comments go first, since a semicolon inside one would split a statement in the wrong
      // place.
      if (const auto comment = line.find("--"); comment != std::string::npos) line.resize(comment);
      statement += line + "\n";
      // A statement may span lines: text gathers until a semicolon arrives, and what follows it
      // stays for the next statement.
      if (const auto end = statement.find(';'); end != std::string::npos) {
        *sql << statement.substr(0, end);
        statement.erase(0, end + 1);
      }
    }
    appserver::InitCrypto();
    appserver::FillDemoData(*sql, 30);
    appserver::SaveOperator(*sql, kOperator, "Operador de Teste", kPassword);
    *sql << "INSERT INTO ITEMPRECOBASE VALUES ('0001', '0000000001', '01', '2001-02-03', 7, 'TESTE')";
  }
  void TearDown() override {
    database_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Every row of the tables the database had, as text.
  std::vector<std::string> OldRows() {
    auto sql = database_->Open();
    std::vector<std::string> rows;
    // SEQUENCIA is left out of the list; the test compares its FORMPRECOPCIO counter separately.
    for (const char* table : {"TIPOCUSTO", "FILIAL", "FATORPRECO", "PRODUTO", "CUSTOPRODUTO", "ITFORPRECO",
                              "FORMPRECOPCIO", "PRECOBASE", "OPERADOR", "ITEMPRECOBASE"}) {
      soci::rowset<soci::row> all = sql->prepare << std::string("SELECT * FROM ") + table;
      for (const soci::row& r : all) {
        // The table's name opens each line, so equal cells in different tables stay distinct.
        std::string text = table;
        for (std::size_t i = 0; i < r.size(); ++i) {
          text += '|';
          text += vcl::VarToStr(appserver::ColumnValue(r, i, TFieldType::String));
        }
        rows.push_back(std::move(text));
      }
    }
    // A SELECT without ORDER BY promises no order, so both snapshots are sorted before they are
    // compared.
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
};

TEST_F(JournalUpgradeTest, ADatabaseOfBeforeTheJournalGainsItWhenTheServerStarts) {
  // Both the rows and the counter are read before the first start, which may alter the schema.
  const std::vector<std::string> before = OldRows();
  long long formpreco_counter = 0;
  *database_->Open() << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'",
      soci::into(formpreco_counter);

  // The server starts on it, as it does on any database (twice: the second start changes nothing).
  for (int start = 0; start < 2; ++start) appserver::AppSessionFactory factory(database_->DbUrl());
  EXPECT_EQ(OldRows(), before) << "nothing that was there is rewritten";
  long long counter = 0;
  *database_->Open() << "SELECT NRULTIMO FROM SEQUENCIA WHERE NMSEQUENCIA = 'FORMPRECOPCIO'", soci::into(counter);
  // A changed counter would alter the numbers given to later FORMPRECOPCIO rows.
  EXPECT_EQ(counter, formpreco_counter);

  // Served, it journals a run, and the price written before shows no run.
  appserver::RdmOpcioPrBase module(database_->Open(), kOperator);
  std::string cost_type = "01", all, factor = "001";
  // The module is called without a client, so the arguments go in a named array instead of Ref
  // variables.
  vcl::VariantArray calc{"0001", "1010001", "1010001ZZZ", "T", "3", cost_type, all, "", factor};
  TDataPacket list = PacketOf(module.Call("GetProduto_Calc", calc));
  list.Rows.at(0)[0] = "S";
  // One product at base 01 makes one price, the count checked next and again in cell 11 of the
  // journal entry.
  vcl::VariantArray run{"", 0.0, vcl::Date(), "", "01", vcl::PacketToVariant(list), "C", "001"};
  ASSERT_EQ(Payload(module.Call("GetWhile", run))[0].AsInteger(), 1);
  vcl::VariantArray last{1};
  const TDataPacket journal = PacketOf(module.Call("GetCalculos", last));
  ASSERT_EQ(journal.Rows.size(), 1u);
  EXPECT_EQ(journal.Rows[0][11].AsInteger(), 1);
  vcl::VariantArray product{"0001", "0000000001"};
  const TDataPacket history = vcl::PacketFromVariant(Payload(module.Call("GetHistoricoPreco", product))[0]);
  // Two rows are expected: the price of 2001 with an empty run number, and today's with the number
  // of the run just made.
  EXPECT_EQ(column(history, "NRCALCPRECO"),
            (std::vector<std::string>{"", std::to_string(journal.Rows[0][0].AsInteger())}));
}

}  // namespace
