// The price history as a user opens it: from the composition screen for its current product and
// from the calculation list for its current row, after runs the calculation screen made; its
// rows, its chart with the cost line of the chosen cost type, the keys that move through the
// chart, and the grid and the chart kept on the same price.

#include <set>

#include "tests/price_history/JournalFixture.h"

namespace screen_testing {
namespace {

constexpr int kCustoAtual = 0, kCustoMedio = 1;

class PriceHistoryTest : public JournalTest {
 protected:
  // The run numbers the journal holds, oldest first.
  std::vector<std::string> Runs() {
    auto db = Db();
    soci::rowset<int> rows = (db->prepare << "SELECT NRCALCPRECO FROM CALCPRECO ORDER BY NRCALCPRECO");
    std::vector<std::string> out;
    for (const int n : rows) out.push_back(std::to_string(n));
    return out;
  }
  // The grid's rows, the run's start (a time of day) read as "hoje" once it is today's.
  std::vector<std::vector<std::string>> Rows(TfrmHistPreco& form) {
    auto rows = Drawn(*form.dbgPadrao);
    for (auto& row : rows) {
      if (row.size() < 7 || row[6].empty()) continue;
      EXPECT_EQ(row[6].rfind(Hoje() + " ", 0), 0u) << row[6];
      EXPECT_EQ(row[6].size(), Hoje().size() + 6) << "dd/mm/yyyy hh:mm";
      row[6] = "hoje";
    }
    return rows;
  }
  // Opens the history with Ctrl+H on the active screen; `script` acts in it.
  void History(const std::function<void(TfrmHistPreco&)>& script) {
    bool shown = false;
    user.OnModal("frmHistPreco", [&](vcl::TCustomForm& form) {
      shown = true;
      script(static_cast<TfrmHistPreco&>(form));
    });
    user.ShortCut('H', vcl::ssCtrl);
    EXPECT_TRUE(shown);
  }
};

TEST_F(PriceHistoryTest, TwoRunsFromTheCompositionScreenEachWithItsRunOperatorAndPriceReplaced) {
  Calcula(kCustoAtual);  // 11,50 at both bases
  Calcula(kCustoMedio);  // 11,16, in place of the first run's price of the same day
  const std::vector<std::string> runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  const std::string semana = vcl::DateToStr(SemanaPassada());
  const std::string hoje = Hoje();

  TfrmCompPrecoProd& composition = *Cli_ped05906::frmCompPrecoProd;
  Product(composition, 0);
  ASSERT_EQ(composition.cdsProdutoCDARVPROD->AsString(), "1010001");
  History([&](TfrmHistPreco& form) {
    EXPECT_EQ(form.Caption(), "Histórico de Preços");
    EXPECT_EQ(form.lblCodTela.Caption(), "PED05912");
    EXPECT_EQ(form.HelpContext(), 12201007);
    EXPECT_EQ(form.lblProduto->Caption(),
              "Produto: 10.10.001 - " + composition.cdsProdutoNMPRODUTO->AsString());
    EXPECT_EQ(form.lblFilial->Caption(), "Filial: 0001");
    EXPECT_EQ(form.lblCusto->Caption(), "Custo no gráfico: Custo Médio");
    EXPECT_FALSE(form.lblSemPrecos->Visible());
    EXPECT_EQ(user.GridTitles(*form.dbgPadrao),
              (std::vector<std::string>{"Base", "Validade", "Preço", "Preço Anterior", "Var. %", "Cálculo",
                                        "Calculado em", "Operador"}));
    // The price another program wrote has no run, so what it replaced is not known.
    // Both runs of the day are there, the second with the price it replaced.
    const std::vector<std::string> outro = {"", semana, "10,00", "—", "", "—", "", kOutroPrograma};
    const std::vector<std::string> primeiro = {"", hoje, "11,50", "nenhum", "", runs[0], "hoje", kOperator};
    const std::vector<std::string> segundo = {"", hoje, "11,16", "11,50", "▼ -2,96%", runs[1], "hoje", kOperator};
    auto rows = Rows(form);
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r][0], r < 3 ? "01 - Preço de Venda" : "02 - Preço Promocional");
      rows[r][0].clear();
      EXPECT_EQ(rows[r], r % 3 == 0 ? outro : r % 3 == 1 ? primeiro : segundo) << "row " << r;
    }

    // A step line a base, and the cost the second run priced from beside them.
    const auto chart = user.Chart(*form.chtHistorico).Shown;
    EXPECT_EQ(chart.Legend,
              (std::vector<std::string>{"01 - Preço de Venda", "02 - Preço Promocional", "Custo Médio"}));
    const std::vector<std::string> precos = {semana + ": 10,00", hoje + ": 11,50", hoje + ": 11,16"};
    EXPECT_EQ(chart.Points, (std::vector<std::vector<std::string>>{precos, precos, {hoje + ": 9,70"}}));
    for (int s = 0; s < 2; ++s) EXPECT_TRUE(form.chtHistorico->Series(s).Stairs());
    // The chart and the grid open on the first base's latest price.
    EXPECT_EQ(form.chtHistorico->CurrentPointText(), "01 - Preço de Venda — " + hoje + ": 11,16");
    EXPECT_EQ(form.cdsPrecos.RecNo(), 3);

    // Tab into the chart; its keys move the current point, and the grid follows it.
    user.Tab();
    ASSERT_EQ(user.FocusedControl(), form.chtHistorico);
    struct Step {
      vcl::Word key;
      std::string current;
      int row;
    };
    const Step steps[] = {
        {vcl::VK_LEFT, "01 - Preço de Venda — " + hoje + ": 11,50", 2},
        {vcl::VK_LEFT, "01 - Preço de Venda — " + semana + ": 10,00", 1},
        {vcl::VK_DOWN, "02 - Preço Promocional — " + semana + ": 10,00", 4},
        {vcl::VK_END, "02 - Preço Promocional — " + hoje + ": 11,16", 6},
        // The cost line has no row: the grid stays.
        {vcl::VK_DOWN, "Custo Médio — " + hoje + ": 9,70", 6},
        {vcl::VK_UP, "02 - Preço Promocional — " + hoje + ": 11,16", 6},
        {vcl::VK_HOME, "02 - Preço Promocional — " + semana + ": 10,00", 4},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.current);
      user.Key(s.key);
      EXPECT_EQ(form.chtHistorico->CurrentPointText(), s.current);
      EXPECT_EQ(user.Chart(*form.chtHistorico).CurrentTexts.back(), s.current);
      EXPECT_EQ(form.cdsPrecos.RecNo(), s.row);
    }
    // Back in the grid, a row takes the chart to its price.
    user.ShiftTab();
    ASSERT_EQ(user.FocusedControl(), form.dbgPadrao);
    user.GridKey(*form.dbgPadrao, vcl::VK_UP);
    EXPECT_EQ(form.chtHistorico->CurrentPointText(), "01 - Preço de Venda — " + hoje + ": 11,16");
    user.Key('Q', vcl::ssCtrl);
  });
  EXPECT_EQ(Cli_ped05912::frmHistPreco, nullptr) << "a new window at every call";

  // The cost line is the chosen cost type's: the first run's cost under Custo Atual, and today's
  // cost as a last point once it differs from the last run's.
  // (choosing it enters the filter, which leaving reloads the list)
  user.Select(*composition.cbbTipoCust, kCustoAtual);
  user.Focus(composition.dbgPadrao);
  Product(composition, 0);
  Exec("UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = 10.4 WHERE CDFILIAL = '0001' AND CDPRODUTO = '0000000001'");
  History([&](TfrmHistPreco& form) {
    EXPECT_EQ(form.lblCusto->Caption(), "Custo no gráfico: Custo Atual");
    const auto chart = user.Chart(*form.chtHistorico).Shown;
    EXPECT_EQ(chart.Legend.back(), "Custo Atual");
    EXPECT_EQ(chart.Points.back(), (std::vector<std::string>{hoje + ": 10,00", hoje + ": 10,40"}));
    user.Key(vcl::VK_ESCAPE);
  });
}

TEST_F(PriceHistoryTest, FromTheCalculationListForItsCurrentRow) {
  Calcula(kCustoAtual);
  const std::string run = Runs().back();
  Calculation([&](TfrmCalcPrecProd& form) {
    EXPECT_EQ(form.mnuHistPreco->Caption(), "&Histórico de Preços");
    EXPECT_EQ(vcl::ShortCutToText(form.mnuHistPreco->ShortCut()), "Ctrl+H");
    EXPECT_EQ(form.sbtHistPreco->Hint(), "Histórico de Preços");
    EXPECT_EQ(form.sbtHistPreco->KeyHint(), "Ctrl+H");
    // No list, no row whose history to show: Ctrl+H opens nothing (an unscripted window would
    // fail the test).
    EXPECT_FALSE(form.sbtHistPreco->Enabled());
    EXPECT_FALSE(form.mnuHistPreco->Enabled());
    user.ShortCut('H', vcl::ssCtrl);

    LoadRange(form, "1010001", "1010003");
    EXPECT_TRUE(form.sbtHistPreco->Enabled());
    user.SelectCell(*form.dbgPadrao, 2, 1);
    History([&](TfrmHistPreco& history) {
      EXPECT_EQ(history.Historico().produto, "0000000003");
      EXPECT_TRUE(history.lblSemPrecos->Visible()) << "never priced";
      EXPECT_TRUE(Rows(history).empty());
      // Only the cost line, today's cost of the composition screen's cost type.
      const auto chart = user.Chart(*history.chtHistorico).Shown;
      EXPECT_EQ(chart.Legend, (std::vector<std::string>{"Custo Atual"}));
      user.Click(history.sbtFechar);
    });
    user.SelectCell(*form.dbgPadrao, 0, 1);
    History([&](TfrmHistPreco& history) {
      EXPECT_EQ(history.Historico().filial, "0001");
      EXPECT_EQ(history.Historico().tipo_custo, "01");
      const auto rows = Rows(history);
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(rows[1], (std::vector<std::string>{"01 - Preço de Venda", Hoje(), "11,50", "nenhum", "", run,
                                                   "hoje", kOperator}));
      user.Click(history.sbtFechar);
    });
    // Re-entering the filter closes the list: nothing to show a history of.
    user.Focus(*form.medProdIni);
    EXPECT_FALSE(form.sbtHistPreco->Enabled());
    user.Click(form.sbtFechar);
  });
}

TEST_F(PriceHistoryTest, TheCommandsOnTheCompositionScreenAndTheirKeys) {
  TfrmCompPrecoProd& form = Launch();
  EXPECT_EQ(form.mnuHistPreco->Caption(), "&Histórico de Preços");
  EXPECT_EQ(vcl::ShortCutToText(form.mnuHistPreco->ShortCut()), "Ctrl+H");
  EXPECT_EQ(form.sbtHistPreco->Hint(), "Histórico de Preços");
  EXPECT_EQ(form.sbtHistPreco->KeyHint(), "Ctrl+H");
  EXPECT_EQ(form.mnuCalcRealizados->Caption(), "Cálculos Rea&lizados");
  EXPECT_EQ(vcl::ShortCutToText(form.mnuCalcRealizados->ShortCut()), "F11");
  // The tool bar's own order stays: the history's button comes after Fechar.
  EXPECT_GT(form.sbtHistPreco->Left(), form.sbtFechar.Left());
  // No product list yet: nothing to show.
  EXPECT_FALSE(form.sbtHistPreco->Enabled());
  EXPECT_FALSE(form.mnuHistPreco->Enabled());
  Load(form);
  EXPECT_TRUE(form.sbtHistPreco->Enabled());
  EXPECT_TRUE(form.mnuHistPreco->Enabled());
  // While an item is edited, the history waits, as the other screens do.
  user.Focus(*form.dbgItens);
  user.Key(vcl::VK_INSERT);
  ASSERT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
  EXPECT_FALSE(form.sbtHistPreco->Enabled());
  EXPECT_FALSE(form.mnuCalcRealizados->Enabled());
  user.Key(vcl::VK_ESCAPE);
  EXPECT_TRUE(form.sbtHistPreco->Enabled());
  EXPECT_TRUE(form.mnuCalcRealizados->Enabled());

  // No key is taken twice on either screen that offers the new commands.
  const auto unique_keys = [](vcl::TMainMenu& menu) {
    std::set<std::string> keys;
    std::function<void(const std::vector<vcl::TMenuItem*>&)> walk = [&](const auto& items) {
      for (const vcl::TMenuItem* item : items) {
        if (!item->ShortCut().IsNone()) {
          EXPECT_TRUE(keys.insert(vcl::ShortCutToText(item->ShortCut())).second)
              << vcl::ShortCutToText(item->ShortCut()) << " twice";
        }
        walk(item->Items());
      }
    };
    walk(menu.Items());
    // Neither takes a key of the form itself (F1 help, F12 search).
    EXPECT_FALSE(keys.count("F12"));
  };
  unique_keys(form.mnuPrincipal);
  Calculation([&](TfrmCalcPrecProd& calc) {
    unique_keys(*calc.mnuPrincipal);
    // The calculation's own keys (Space marks, Ctrl+A all, Ctrl+F finds, F9 the price bases) are
    // none of the menu's.
    user.Click(calc.sbtFechar);
  });
}

}  // namespace
}  // namespace screen_testing
