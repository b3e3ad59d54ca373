// The price run itself, driven against the fixture database: what it prices and stores, what it
// reports instead, how it reads the list, and its stages.

#include "appserver/PriceRun.h"

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ServerFixture.h"
#include "appserver/Database.h"
#include "appserver/PacketQuery.h"
#include "platform/DateUtils.h"
#include "platform/FormatFloat.h"
#include "tests/appserver/PriceTableFixture.h"

namespace {

using appserver::CostKind;
using appserver::MarkedProducts;
using appserver::PriceRunRequest;
using appserver::PriceRunResult;
using testing_server::StoredPrices;
using vcl::TDataPacket;
using vcl::TFieldType;
using vcl::Variant;

std::string today() {
  int year = 0, month = 0, day = 0;
  vcl::DecodeDate(vcl::Date(), year, month, day);
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", year, month, day);
  return text;
}

class PriceRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_server::FreshTestDir("pricerun");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "fixture.db").string());
    testing_server::BuildFixtureDatabase(database_->Url());
    sql_ = database_->Open();
  }
  void TearDown() override {
    sql_.reset();
    database_.reset();
    std::filesystem::remove_all(dir_);
  }

  void Exec(const std::string& statement) { *sql_ << statement; }
  std::vector<std::string> Prices() { return StoredPrices(*sql_); }

  // The calculation list at branch 0001 of the products with costs there whose tree codes lie
  // in the range, none marked.
  TDataPacket List(const char* first, const char* last) {
    return appserver::SelectPacket(
        *sql_,
        {{"IDMARCADO", TFieldType::FixedChar, 1}, appserver::StringField("CDPRODUTO", 10),
         appserver::StringField("CDARVPROD", 20), appserver::StringField("NMPRODUTO", 50),
         appserver::StringField("CDFILIAL", 4)},
        "SELECT 'N', P.CDPRODUTO, P.CDARVPROD, P.NMPRODUTO, C.CDFILIAL FROM PRODUTO P JOIN "
        "CUSTOPRODUTO C ON C.CDPRODUTO = P.CDPRODUTO AND C.CDFILIAL = '0001' WHERE "
        "P.CDNVPRODUTO = '3' AND P.CDARVPROD >= :a AND P.CDARVPROD <= :b ORDER BY P.CDARVPROD",
        std::string(first), std::string(last));
  }
  static TDataPacket Marked(TDataPacket list, const std::vector<int>& rows) {
    for (const int i : rows) list.Rows[static_cast<std::size_t>(i)][0] = "S";
    return list;
  }

  // The run of a list under factor 001, for operator TESTE, valid from today.
  PriceRunRequest Request(const TDataPacket& list, std::vector<std::string> bases,
                          CostKind cost = CostKind::Current) {
    packets_.push_back(std::make_unique<vcl::Bytes>(vcl::EncodePacket(list)));
    MarkedProducts marked(*packets_.back());
    marked.Read();
    return {std::move(marked), "001", cost, std::move(bases), today(), testing_server::kOperator};
  }

  struct Stored {
    long long stored = 0;
    TDataPacket failed;
  };
  // Stored in one write transaction; a failure rolls it back.
  Stored Run(const TDataPacket& list, std::vector<std::string> bases = {"01", "02"}) {
    const PriceRunRequest request = Request(list, std::move(bases));
    appserver::WriteTransaction tx(*sql_);
    const PriceRunResult result = appserver::StorePrices(*sql_, request);
    Stored out{result.stored, appserver::FailedProductsPacket(*sql_, result, request.products)};
    tx.Commit();
    return out;
  }
  Stored Run(const TDataPacket& list, const std::vector<int>& marked,
             std::vector<std::string> bases = {"01", "02"}) {
    return Run(Marked(list, marked), std::move(bases));
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::unique_ptr<soci::session> sql_;
  std::vector<std::unique_ptr<vcl::Bytes>> packets_;  // the lists, where the runs read them
};

TEST_F(PriceRunTest, EveryMarkedProductThatCannotBePricedIsReportedWithItsReason) {
  // Products 1..9 and 26 of the list (26 has costs but no items).
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'MO-PC' WHERE CDPRODUTO = '0000000002'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC/(MO-MO)' WHERE CDPRODUTO = '0000000003'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000004'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC+IM' WHERE CDPRODUTO = '0000000005'");
  Exec("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = 'PC+' WHERE CDPRODUTO = '0000000006'");
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000007'");
  TDataPacket list = List("", "ZZZZZZZZZZ");
  Exec("DELETE FROM CUSTOPRODUTO WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000008'");
  // A row of a product the database does not know: it keeps the name the list gave it.
  list.Rows.push_back({"S", "0000099999", "9999999", "Fantasma", "0001"});
  std::vector<int> marked = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (std::size_t i = 0; i < list.Rows.size(); ++i) {
    if (list.Rows[i][1].AsString() == "0000000026") marked.push_back(static_cast<int>(i));
  }
  const Stored result = Run(list, marked, {"01"});
  EXPECT_EQ(result.stored, 2);  // products 1 and 9
  const TDataPacket& failed = result.failed;
  ASSERT_EQ(failed.Fields.size(), 5u);
  EXPECT_EQ(failed.Fields[4].Name, "IDERRO");
  std::vector<std::string> shown;
  for (const auto& r : failed.Rows) {
    shown.push_back(r[0].AsString() + " " + r[4].AsString() + " " +
                    (r[3].IsNull() ? std::string("-") : vcl::VarToStr(r[3])) + " " +
                    vcl::VarToStr(r[2]));
  }
  // In the list's order, each with its own reason; prices only where there is one.
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "0000000002 N -17,13 Porca 000002",
                       "0000000003 Z - Arruela 000003",
                       "0000000004 F - Chapa 000004",
                       "0000000005 F - Tubo 000005",
                       "0000000006 F - Cabo 000006",
                       "0000000007 C - Conector 000007",
                       "0000000008 C - Válvula 000008",
                       "0000000026 F - Porca 000026",
                       "0000099999 C - Fantasma",
                   }));
  // 84 + 13% + 5%.
  EXPECT_EQ(Prices(), (std::vector<std::string>{"0000000001 01 11.5 TESTE", "0000000009 01 99.12 TESTE"}));
}

TEST_F(PriceRunTest, ManyOrFewMarkedProductsArePricedAlikeAndEachOnce) {
  const TDataPacket list = List("", "ZZZZZZZZZZ");
  std::vector<int> all(25);
  for (int i = 0; i < 25; ++i) all[i] = i;  // products 1..25 carry compositions
  ASSERT_EQ(Run(list, all, {"01"}).stored, 25);
  const std::vector<std::string> read_in_one_pass = Prices();
  Exec("DELETE FROM ITEMPRECOBASE");

  // A few marked, far apart, and one of them twice: each looked up on its own, priced once.
  TDataPacket few = Marked(list, {0, 12, 24});
  few.Rows.push_back(few.Rows[12]);
  ASSERT_EQ(Run(few, {"01"}).stored, 3);
  const std::vector<std::string> looked_up = Prices();
  ASSERT_EQ(looked_up.size(), 3u);
  EXPECT_EQ(looked_up[0], read_in_one_pass[0]);
  EXPECT_EQ(looked_up[1], read_in_one_pass[12]);
  EXPECT_EQ(looked_up[2], read_in_one_pass[24]);
}

// A run long enough that the compositions are read many blocks ahead of the writes: a write that
// fails stops the reading and stores nothing; without the failure every product of both branches
// is priced once.
TEST_F(PriceRunTest, ALongRunOverTwoBranchesStoresAllOrNothing) {
  constexpr int kProducts = 30000;
  const std::string numbers = "WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < " +
                              std::to_string(kProducts) + ") ";
  Exec(numbers + "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) SELECT "
                 "CAST(8000000000 + I AS VARCHAR(10)), CAST(900000000000 + I AS VARCHAR(20)), 'Longo', "
                 "'3' FROM N");
  Exec(numbers + "INSERT INTO CUSTOPRODUTO (CDFILIAL, CDPRODUTO, VRCUSTOATUAL, VRCUSTOMEDIO, "
                 "VRCUSTANTPROD) SELECT '0001', CAST(8000000000 + I AS VARCHAR(10)), 100, 100, 100 "
                 "FROM N");
  Exec(numbers + "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                 "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT '0001', "
                 "CAST(8000000000 + I AS VARCHAR(10)), '001', '001', 10, 'PC+MO', 1000000 + I FROM N");
  TDataPacket list;
  list.Fields = {{"IDMARCADO", TFieldType::FixedChar, 1},
                 {"CDPRODUTO", TFieldType::String, 10},
                 {"CDFILIAL", TFieldType::String, 4}};
  list.Rows.push_back({"S", "0000009999", "0002"});  // costed at 0002 only, no composition
  for (int i = 1; i <= kProducts; ++i) list.Rows.push_back({"S", std::to_string(8000000000LL + i), "0001"});

  testing_server::FailPriceWritesOf(*sql_, "8000000100");
  EXPECT_THROW(Run(list), vcl::EDatabaseError);
  EXPECT_TRUE(Prices().empty());

  testing_server::LetPriceWritesThrough(*sql_);
  const Stored result = Run(list);
  EXPECT_EQ(result.stored, 2 * kProducts);
  ASSERT_EQ(result.failed.Rows.size(), 1u);
  EXPECT_EQ(result.failed.Rows[0][0].AsString(), "0000009999");
  EXPECT_EQ(result.failed.Rows[0][4].AsString(), "F");
  double first = 0, last = 0;
  *sql_ << "SELECT VRITEPREBASE FROM ITEMPRECOBASE WHERE CDPRODUTO = '8000000001' AND CDPRECOBASE = '01'",
      soci::into(first);
  *sql_ << "SELECT VRITEPREBASE FROM ITEMPRECOBASE WHERE CDPRODUTO = '8000030000' AND CDPRECOBASE = '02'",
      soci::into(last);
  EXPECT_EQ(first, 110.0);
  EXPECT_EQ(last, 110.0);
}

TEST_F(PriceRunTest, PricesAreStoredToTheCentOrReported) {
  struct Case {
    const char* product;
    const char* formula;
    std::optional<double> stored;  // nothing when reported
    const char* reason;
  };
  const Case cases[] = {
      {"0000000001", "1234567890123,455", 1234567890123.46, ""},
      {"0000000002", "9999999999999,99", 9999999999999.99, ""},
      {"0000000003", "9999999999999,996", std::nullopt, "G"},  // ten trillion, a cent too many
      {"0000000004", "PC*1000000000000000", std::nullopt, "G"},
      {"0000000005", "PC-12345678901234,5", std::nullopt, "N"},
  };
  for (const Case& c : cases) {
    Exec(std::string("UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = '") + c.formula +
         "' WHERE CDFILIAL = '0001' AND CDFATPRECO = '001' AND CDPRODUTO = '" + c.product + "'");
  }
  const Stored result = Run(List("1010001", "1010005ZZZ"), {0, 1, 2, 3, 4}, {"01"});
  EXPECT_EQ(result.stored, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    double price = 0;
    soci::indicator ind = soci::i_null;
    const std::string product = c.product;
    *sql_ << "SELECT VRITEPREBASE FROM ITEMPRECOBASE WHERE CDPRODUTO = :p", soci::use(product),
        soci::into(price, ind);
    EXPECT_EQ(sql_->got_data(), c.stored.has_value());
    if (c.stored) {
      EXPECT_EQ(price, *c.stored);
    }
    std::string reason;
    for (const auto& row : result.failed.Rows) {
      if (row[0].AsString() == c.product) {
        reason = row[4].AsString();
        EXPECT_FALSE(row[3].IsNull()) << "the price that could not be stored is shown";
      }
    }
    EXPECT_EQ(reason, c.reason);
  }
}

// The list is read where it lies: every row not marked "N" once, by branch and product, whatever
// the list's order; a code too long to be one is told by its row.
TEST_F(PriceRunTest, TheMarkedProductsOfAList) {
  TDataPacket list;
  list.Fields = {{"IDMARCADO", TFieldType::FixedChar, 1},
                 {"CDPRODUTO", TFieldType::String, 0},
                 {"CDFILIAL", TFieldType::String, 4}};
  list.Rows = {{"S", "0000000003", "0002"}, {"N", "0000000001", "0001"}, {"X", "0000000002", "0001"},
               {"", "0000000001", "0002"},  {"S", "0000000003", "0002"}, {vcl::Null, "0000000005", "0001"}};
  const vcl::Bytes bytes = vcl::EncodePacket(list);
  MarkedProducts marked(bytes);
  ASSERT_TRUE(marked.HasFields());
  marked.Read();
  std::vector<std::string> read;
  for (const auto& row : marked.Rows()) {
    read.push_back(std::string(marked.Branch(row)) + " " + std::string(marked.Product(row)) + " #" +
                   std::to_string(row.row));
  }
  EXPECT_EQ(read, (std::vector<std::string>{"0001 0000000002 #2", "0001 0000000005 #5",
                                            "0002 0000000001 #3", "0002 0000000003 #0"}));

  list.Rows = {{"S", "0000000001", "0001"}, {"S", std::string(70000, '1'), "0001"}};
  const vcl::Bytes long_code = vcl::EncodePacket(list);
  MarkedProducts too_long(long_code);
  try {
    too_long.Read();
    ADD_FAILURE() << "a code of 70,000 characters was read";
  } catch (const appserver::ELongCode& e) {
    EXPECT_EQ(e.Row(), 2u);
  }

  list.Fields.pop_back();
  list.Rows.clear();
  const vcl::Bytes no_branch = vcl::EncodePacket(list);
  EXPECT_FALSE(MarkedProducts(no_branch).HasFields());
  EXPECT_THROW(MarkedProducts(vcl::Bytes{0x90}), vcl::EDatabaseError);
}

// Pricing yields the prices block by block to whatever sink takes them; the price table is only
// one. A sink that keeps them gets what the table would store, and nothing is stored.
TEST_F(PriceRunTest, AnySinkTakesThePricedBlocks) {
  struct Kept final : appserver::PriceSink {
    std::vector<std::string> prices;
    int finished = 0;
    void Write(const appserver::PricedBlock& block) override {
      for (const auto& [product, price] : block.prices) {
        prices.push_back(std::string(block.branch) + " " + std::string(product) + " " + vcl::FloatToStr(price));
      }
    }
    void Finish() override { ++finished; }
  };
  const TDataPacket list = Marked(List("1010001", "1010003ZZZ"), {0, 1, 2});
  Kept kept;
  const PriceRunResult result = appserver::RunPrices(*sql_, Request(list, {"01"}, CostKind::Average), kept);
  // The average costs 9,70, 18,6725 and 27,645 with 10%, 11% and 12% and 5% of them.
  EXPECT_EQ(kept.prices, (std::vector<std::string>{"0001 0000000001 11,16", "0001 0000000002 21,66",
                                                   "0001 0000000003 32,34"}));
  EXPECT_EQ(kept.finished, 1);
  EXPECT_EQ(result.priced, 3u);
  EXPECT_EQ(result.stored, 0);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_TRUE(Prices().empty());
}

}  // namespace
