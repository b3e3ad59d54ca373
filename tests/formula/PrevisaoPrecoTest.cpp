// The preview's own rules, without a screen: it prices exactly the texts Confirm would store, and
// writes prices as the error report's pattern does.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "contracts/PacketFields.h"
#include "formula/PrevisaoPreco.h"
#include "platform/DataPacket.h"
#include "platform/FormatFloat.h"
#include "pricing/FormulaRules.h"

namespace {

using Cli_ped05909::PrevisaoPreco;
namespace f = contracts::fields;

// What GetPrevisaoFormula gives for a product of cost 10 with MO at 10 % and FR at 5 %.
vcl::Variant payload() {
  vcl::TDataPacket costs, items, bases;
  costs.Fields = {{f::CDTIPOCUSTO, vcl::TFieldType::String, 2},
                  {f::NMTIPOCUSTO, vcl::TFieldType::String, 50},
                  {f::VRCUSTO, vcl::TFieldType::Float, 0}};
  costs.Rows = {{"01", "Custo Atual", 10.0}};
  items.Fields = {{f::CDITFORPRECO, vcl::TFieldType::String, 3},
                  {f::SGITFORPRECO, vcl::TFieldType::String, 2},
                  {f::VRPEFORMPREC, vcl::TFieldType::Float, 0}};
  items.Rows = {{"001", "MO", 10.0}, {"002", "FR", 5.0}};
  bases.Fields = {{f::CDPRECOBASE, vcl::TFieldType::String, 2}, {f::DSPRECOBASE, vcl::TFieldType::String, 30}};
  return vcl::VarArrayOf(
      {vcl::PacketToVariant(costs), vcl::PacketToVariant(items), vcl::PacketToVariant(bases)});
}

TEST(PrevisaoPreco, PricesExactlyWhatConfirmWouldStore) {
  PrevisaoPreco previsao;
  previsao.Carrega(payload(), "01");
  // What the buttons write, and what erasing one character of a token leaves.
  const std::vector<std::string> pieces = {"PC", "MO", "FR", "1", "0", ",", "+", "-", "*", "/",
                                           "(", ")", "P", "C", "M", "O", "F", "R"};
  std::mt19937 random(20250101);
  const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  int priced = 0, incomplete = 0;
  for (int i = 0; i < 60000; ++i) {
    // Half of them start as a whole formula, so that both sides are visited often.
    std::string text = i % 2 == 0 ? "PC+MO+FR" : "";
    for (std::size_t n = pick(7); n > 0; --n) {
      const std::string& piece = pieces[pick(pieces.size())];
      text.insert(pick(text.size() + 1), piece);
    }
    const bool stores = !pricing::CheckFormula(text, {"MO", "FR"});
    const PrevisaoPreco::Previsao p = previsao.Para(text);
    ASSERT_EQ(p.estado != PrevisaoPreco::Estado::Incompleta, stores) << text;
    (stores ? priced : incomplete)++;
  }
  EXPECT_GT(priced, 2000);
  EXPECT_GT(incomplete, 5000);
}

TEST(PrevisaoPreco, WritesPricesAsTheErrorReportsPatternDoes) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Cents up to the largest price the run stores, small ones often.
    const long long cents = static_cast<long long>(random() % (i % 2 ? 1000000ULL : 999999999999999ULL)) *
                            (i % 3 == 0 ? -1 : 1);
    const double price = static_cast<double>(cents) / 100.0;
    std::string text;
    Cli_ped05909::AcrescentaPreco(text, price);
    ASSERT_EQ(text, vcl::FormatFloat("###0.00", price)) << cents;
  }
}

}  // namespace
