// What the formula editor's price preview reads (GetPrevisaoFormula), and the price the shared
// computation gives on it against the price a run stores, for every cost type.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ServerFixture.h"
#include "platform/DateUtils.h"
#include "pricing/ProductPrice.h"

namespace {

using namespace testing_server;

class FormulaPreviewTest : public ConnectedServerTest {
 protected:
  // The payload's three packets: costs, items, bases.
  std::vector<TDataPacket> Preview(const std::string& product, std::string factor = "001",
                                   const std::string& branch = "0001") {
    const Variant payload = Payload(Call("GetPrevisaoFormula", {branch, product, TCallArg::Ref(factor)}));
    factor_back_ = factor;
    std::vector<TDataPacket> packets;
    for (std::size_t i = 0; i < payload.ArrayLength(); ++i) packets.push_back(vcl::PacketFromVariant(payload[i]));
    return packets;
  }
  static std::vector<std::vector<std::string>> Texts(const TDataPacket& packet) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : packet.Rows) {
      std::vector<std::string> row;
      for (const Variant& v : r) row.push_back(v.IsNull() ? "Null" : v.AsString());
      rows.push_back(row);
    }
    return rows;
  }

  std::string factor_back_;
};

TEST_F(FormulaPreviewTest, ReadsTheCostOfEveryCostTypeTheItemsAndTheBases) {
  // A cost type with no cost per product: a run refuses it, the preview leaves it out.
  *Db() << "INSERT INTO TIPOCUSTO (CDTIPOCUSTO, NMTIPOCUSTO, NRTIPOCUSTO) VALUES ('09', 'Custo Padrão', 9)";
  const std::vector<TDataPacket> p = Preview(" 0000000001 ", " 001");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(factor_back_, "001");
  EXPECT_EQ(p[0].Fields, (std::vector<vcl::TFieldDefData>{{"CDTIPOCUSTO", TFieldType::String, 2},
                                                          {"NMTIPOCUSTO", TFieldType::String, 50},
                                                          {"VRCUSTO", TFieldType::Float, 0}}));
  // Product 1 costs 10 at the head office; the average is 97 % of it, the previous 95 %. The
  // empty code is the cost of a run with no type chosen.
  ASSERT_EQ(p[0].Rows.size(), 4u);
  EXPECT_EQ(Texts(p[0]), (std::vector<std::vector<std::string>>{{"01", "Custo Atual", "10"},
                                                               {"02", "Custo Médio", "9,7"},
                                                               {"03", "Custo Anterior", "9,5"},
                                                               {"", "Null", "10"}}));
  EXPECT_EQ(p[0].Rows[1][2].AsDouble(), 10.0 * 0.97) << "the very double the run reads";
  EXPECT_EQ(Texts(p[1]), (std::vector<std::vector<std::string>>{{"001", "MO", "10"}, {"002", "FR", "5"}}));
  EXPECT_EQ(p[1].Fields[1], (vcl::TFieldDefData{"SGITFORPRECO", TFieldType::String, 2}));
  EXPECT_EQ(Texts(p[2]),
            (std::vector<std::vector<std::string>>{{"01", "Preço de Venda"}, {"02", "Preço Promocional"}}));

  // No cost row at the branch: Null costs; no composition under the factor: no items.
  const std::vector<TDataPacket> elsewhere = Preview("0000009999");
  for (const auto& r : elsewhere[0].Rows) EXPECT_TRUE(r[2].IsNull());
  EXPECT_TRUE(elsewhere[1].Rows.empty());
  EXPECT_TRUE(Preview("0000000001", "002")[1].Rows.empty());
}

// The price the shared computation gives on what the preview read is the price the run stores,
// to the last bit, or the run's reason for giving none; for each cost type.
TEST_F(FormulaPreviewTest, ThePreviewsPriceIsThePriceTheRunStores) {
  // Costs with long binary fractions, and a product that has none at all (reason C).
  *Db() << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 213.5, VRCUSTOMEDIO = 201.337, VRCUSTANTPROD = 0.1 "
           "WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'";
  *Db() << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 0, VRCUSTOMEDIO = 0, VRCUSTANTPROD = 0 "
           "WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000003'";
  const struct {
    const char* product;
    const char* formula;
  } cases[] = {
      {"0000000001", "(PC+MO)*1,1+FR/3"},
      {"0000000001", "PC*1,005+MO-FR"},
      {"0000000002", "MO-PC+FR"},             // negative: N
      {"0000000002", "PC/(MO-MO)+FR"},        // Z
      {"0000000002", "PC*99999999999999+MO+FR"},  // G
      {"0000000003", "PC+MO+FR"},             // C
  };
  std::set<char> reasons;
  for (const char* cost_type : {"01", "02", "03"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cost_type) + " " + c.product + " " + c.formula);
      std::string factor = "001";
      ASSERT_TRUE(Payload(Call("SetUpdFormPreco", {"0001", c.product, c.formula, TCallArg::Ref(factor)})).IsNull());

      // As the editor computes it.
      const std::vector<TDataPacket> p = Preview(c.product);
      std::optional<double> cost;
      for (const auto& r : p[0].Rows) {
        if (r[0].AsString() == cost_type && !r[2].IsNull()) cost = r[2].AsDouble();
      }
      pricing::ItemSlots slots;
      std::vector<std::pair<int, double>> items;
      for (const auto& r : p[1].Rows) items.emplace_back(slots.Add(r[1].AsString()), r[2].AsDouble());
      std::vector<double> values(static_cast<std::size_t>(slots.Count()), std::nan(""));
      pricing::CompiledFormula formula;
      ASSERT_TRUE(formula.Compile(c.formula, &slots));
      const pricing::PriceOutcome preview = pricing::PriceProduct(cost, &formula, items, values);

      // As a run of the calculation screen for that cost type stores it.
      *Db() << "DELETE FROM ITEMPRECOBASE";
      std::string type = cost_type, all, list_factor = "001";
      TDataPacket list = PacketOf(Call("GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3", TCallArg::Ref(type),
                                                           TCallArg::Ref(all), "", TCallArg::Ref(list_factor)}));
      for (auto& r : list.Rows) r[0] = r[1].AsString() == c.product ? "S" : "N";
      std::string a1, bases = "01,02";
      double a2 = 0;
      const Variant run = Payload(Call("GetWhile", {TCallArg::Ref(a1), TCallArg::Ref(a2), vcl::Date(), "",
                                                    TCallArg::Ref(bases), vcl::PacketToVariant(list), "C",
                                                    TCallArg::Ref(factor)}));
      std::vector<double> stored;
      {
        const auto db = Db();
        soci::rowset<double> rows = db->prepare << "SELECT VRITEPREBASE FROM ITEMPRECOBASE ORDER BY CDPRECOBASE";
        for (const double v : rows) stored.push_back(v);
      }
      if (preview.price) {
        EXPECT_EQ(stored, (std::vector<double>{*preview.price, *preview.price})) << "the same price at each base";
        EXPECT_TRUE(run[1].IsNull());
      } else {
        EXPECT_TRUE(stored.empty());
        reasons.insert(static_cast<char>(preview.reason));
        const TDataPacket failed = vcl::PacketFromVariant(run[1]);
        ASSERT_EQ(failed.Rows.size(), 1u);
        EXPECT_EQ(failed.Rows[0][4].AsString(), std::string(1, static_cast<char>(preview.reason)));
        if (preview.reported) {
          EXPECT_EQ(failed.Rows[0][3].AsDouble(), *preview.reported);
        } else {
          EXPECT_TRUE(failed.Rows[0][3].IsNull());
        }
      }
    }
  }
  EXPECT_EQ(reasons, (std::set<char>{'C', 'G', 'N', 'Z'}));
}

}  // namespace
