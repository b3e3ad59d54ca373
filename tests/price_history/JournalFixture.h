#pragma once
// The journal's screens under a user's hands: the price calculation run from the composition
// screen as users run it, a price another program wrote the week before, and what the history's
// grid and chart show.

#include <string>
#include <vector>

#include "appserver/Operators.h"
#include "platform/DateUtils.h"
#include "price_history/Cli_ped05912.h"
#include "tests/calculation/CalculationFixture.h"

namespace screen_testing {

using Cli_ped05912::TfrmHistPreco;

inline constexpr const char* kOutroPrograma = "OUTRO";

// "2025-03-05", as the price table holds dates.
inline std::string IsoDate(vcl::TDateTime date) {
  int y = 0, m = 0, d = 0;
  vcl::DecodeDate(date, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

class JournalTest : public CalculationTest {
 protected:
  // Product 1010001 priced at 10,00 at both bases a week ago by another program of the suite.
  void BuildFixture(const std::string& path) override {
    BuildFixtureDatabase(path);
    auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(path));
    appserver::SaveOperator(*sql, kOutroPrograma, "Outro Programa", "Senha-Do-Outro-42");
    *sql << "INSERT INTO ITEMPRECOBASE (CDFILIAL, CDPRODUTO, CDPRECOBASE, DTVALIPREBASE, VRITEPREBASE, "
            "CDOPERADOR) SELECT '0001', '0000000001', CDPRECOBASE, '" + IsoDate(SemanaPassada()) +
                "', 10, '" + kOutroPrograma + "' FROM PRECOBASE";
  }

  static vcl::TDateTime SemanaPassada() { return vcl::IncDay(vcl::Date(), -7); }
  static std::string Hoje() { return vcl::DateToStr(vcl::Date()); }

  // A run of product 1010001 from the calculation screen, the composition screen's cost type at
  // `cost_type` (0 Custo Atual: 11,50; 1 Custo Médio: 11,16), validity today.
  void Calcula(int cost_type) {
    TfrmCompPrecoProd& composition = Launch();
    user.Select(*composition.cbbTipoCust, cost_type);
    Calculation([&](TfrmCalcPrecProd& form) {
      LoadRange(form, "1010001", "1010001");
      Mark(form, {0});
      user.ExpectMessage(vcl::TMsgDlgType::mtConfirmation, "O cálculo foi realizado com sucesso.");
      user.Key(vcl::VK_F1 + 7);
      user.Click(form.sbtFechar);
    });
  }

  // What a grid shows, as its owner drawing writes each cell: row by row.
  std::vector<std::vector<std::string>> Drawn(vcl::TDBGrid& grid) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < grid.ColumnCount(); ++c) {
        if (grid.Columns(c).Visible()) row.push_back(user.DrawCell(grid, r, c).LastText());
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Stored prices at branch 0001 with their validity: "base date price operator".
  std::vector<std::string> PricesWithDates() {
    auto db = Db();
    soci::rowset<soci::row> rows =
        (db->prepare << "SELECT CDPRECOBASE, DTVALIPREBASE, VRITEPREBASE, CDOPERADOR FROM ITEMPRECOBASE "
                        "WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001' ORDER BY CDPRECOBASE, DTVALIPREBASE");
    std::vector<std::string> out;
    for (const auto& row : rows) {
      char price[32];
      std::snprintf(price, sizeof price, "%g", row.get<double>(2));
      out.push_back(row.get<std::string>(0) + " " + row.get<std::string>(1) + " " + price + " " +
                    row.get<std::string>(3));
    }
    return out;
  }
};

}  // namespace screen_testing
