// The runs list as a user works with it: the runs the calculation screen made, a run's prices in
// the review, read only, and a run taken back after its confirmation; the server's refusals shown
// as every server error is, and the entries that cannot be taken back not offered.

#include "price_runs/Cli_ped05913.h"
#include "simulation/Cli_ped05911.h"
#include "tests/price_history/JournalFixture.h"

namespace screen_testing {
namespace {

using Cli_ped05911::TfrmSimulaCalcPreco;
using Cli_ped05913::TfrmCalcRealizados;
using vcl::TModalResult;
using vcl::TMsgDlgType;

constexpr vcl::Word kF11 = vcl::VK_F1 + 10;
constexpr int kCustoAtual = 0, kCustoMedio = 1;
// Grid columns.
constexpr int kNumero = 0, kDataHora = 1, kSituacao = 10;

class PriceRunsTest : public JournalTest {
 protected:
  // Opens the list with F11 on the active screen; `script` acts in it.
  void Runs(const std::function<void(TfrmCalcRealizados&)>& script) {
    bool shown = false;
    user.OnModal("frmCalcRealizados", [&](vcl::TCustomForm& form) {
      shown = true;
      script(static_cast<TfrmCalcRealizados&>(form));
    });
    user.ShortCut(kF11, 0);
    EXPECT_TRUE(shown);
  }
  // The list's rows, each run's start (a time of day) read as "hoje" once it is today's.
  std::vector<std::vector<std::string>> Rows(TfrmCalcRealizados& form) {
    auto rows = Drawn(*form.dbgPadrao);
    for (auto& row : rows) {
      EXPECT_EQ(row[kDataHora].rfind(Hoje() + " ", 0), 0u) << row[kDataHora];
      row[kDataHora] = "hoje";
    }
    return rows;
  }
  // Ctrl+E on the list's row `row`: the confirmation that names it, answered `answer`, then the
  // message that follows it (none when `then` is empty).
  void Undo(TfrmCalcRealizados& form, int row, const std::string& counts, TModalResult answer,
            TMsgDlgType type = TMsgDlgType::mtInformation, const std::string& then = {}) {
    user.SelectCell(*form.dbgPadrao, row, 0);
    const auto drawn = Drawn(*form.dbgPadrao);
    ASSERT_LT(static_cast<std::size_t>(row), drawn.size());
    const auto& cells = drawn[static_cast<std::size_t>(row)];
    user.ExpectMessage(TMsgDlgType::mtConfirmation,
                       "Estornar o cálculo " + cells[kNumero] + " de " + cells[kDataHora] + " (" + counts + ")?",
                       answer);
    if (!then.empty()) user.ExpectMessage(type, then);
    user.ShortCut('E', vcl::ssCtrl);
  }
};

TEST_F(PriceRunsTest, BothRunsListedReviewedAndTheSecondTakenBackBeforeTheFirst) {
  Calcula(kCustoAtual);  // 11,50 at both bases
  Calcula(kCustoMedio);  // 11,16 in place of it, the same day
  const std::string semana = IsoDate(SemanaPassada()), hoje = IsoDate(vcl::Date());
  const std::vector<std::string> second_in_force = {"01 " + semana + " 10 OUTRO", "01 " + hoje + " 11.16 TESTE",
                                                    "02 " + semana + " 10 OUTRO", "02 " + hoje + " 11.16 TESTE"};
  ASSERT_EQ(PricesWithDates(), second_in_force);

  std::string first, second;  // the runs' numbers, as the list shows them
  Calculation([&](TfrmCalcPrecProd& calc) {
    EXPECT_EQ(calc.mnuCalcRealizados->Caption(), "Cálculos Rea&lizados");
    EXPECT_EQ(vcl::ShortCutToText(calc.mnuCalcRealizados->ShortCut()), "F11");
    Runs([&](TfrmCalcRealizados& form) {
      EXPECT_EQ(form.Caption(), "Cálculos Realizados");
      EXPECT_EQ(form.lblCodTela.Caption(), "PED05913");
      EXPECT_EQ(form.HelpContext(), 12201008);
      EXPECT_EQ(user.GridTitles(*form.dbgPadrao),
                (std::vector<std::string>{"Nº", "Data e Hora", "Tipo", "Operador", "Filial", "Fator", "Validade",
                                          "Produtos", "Preços", "Falhas", "Situação"}));
      const std::vector<std::string> run = {"", "hoje", "Cálculo", kOperator, "0001", "001", Hoje(), "1", "2", "0", ""};
      auto rows = Rows(form);
      ASSERT_EQ(rows.size(), 2u);
      first = rows[1][kNumero];
      second = rows[0][kNumero];
      EXPECT_EQ(std::stoi(second), std::stoi(first) + 1) << "newest first";
      for (auto& row : rows) row[kNumero].clear();
      EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{run, run}));
      EXPECT_EQ(form.lblLinhas->Caption(), "2 lançamentos, os mais recentes primeiro.");
      EXPECT_TRUE(form.sbtEstornar->Enabled());
      EXPECT_EQ(form.sbtEstornar->Hint(), "Estornar o cálculo");
      EXPECT_EQ(form.sbtEstornar->KeyHint(), "Ctrl+E");
      EXPECT_EQ(form.sbtPrecos->KeyHint(), "Enter");

      // Enter shows the second run's prices in the review, read only: old, new, change.
      bool reviewed = false;
      user.OnModal("frmSimulaCalcPreco", [&](vcl::TCustomForm& dialog) {
        reviewed = true;
        auto& review = static_cast<TfrmSimulaCalcPreco&>(dialog);
        EXPECT_FALSE(review.sbtConfirma.Visible());
        EXPECT_EQ(review.sbtFechar.Caption(), "Fechar");
        EXPECT_EQ(review.Caption().rfind("Preços do Cálculo ", 0), 0u) << review.Caption();
        const auto prices = Drawn(*review.dbgPadrao);
        ASSERT_EQ(prices.size(), 2u);
        for (std::size_t r = 0; r < 2; ++r) {
          EXPECT_EQ(prices[r][0], "10.10.001");
          EXPECT_EQ(prices[r][2], r == 0 ? "01" : "02");
          EXPECT_EQ(std::vector<std::string>(prices[r].begin() + 3, prices[r].end()),
                    (std::vector<std::string>{"11,50", "11,16", "▼ -0,34", "▼ -2,96%", ""}));
        }
        user.Click(review.sbtFechar);
      });
      user.Key(vcl::VK_RETURN);
      EXPECT_TRUE(reviewed);

      // The first run cannot go while the second stands over its prices: the server says why.
      Undo(form, 1, "2 preços em 1 produto", TModalResult::mrYes, TMsgDlgType::mtError,
           "O cálculo " + first + " não pode ser estornado: preços alterados depois dele em 1 produto. "
           "Produto: 1010001.");
      EXPECT_EQ(PricesWithDates(), second_in_force);

      // No does nothing: no call, the list as it was.
      const int busy = user.BusyShownCount();
      Undo(form, 0, "2 preços em 1 produto", TModalResult::mrNo);
      EXPECT_EQ(user.BusyShownCount(), busy);
      EXPECT_EQ(form.cdsCalculos.RecordCount(), 2);
      EXPECT_EQ(PricesWithDates(), second_in_force);

      // Yes takes the second run back; the list is read again, on that run, undone now.
      const std::string undo = std::to_string(std::stoi(second) + 1);
      Undo(form, 0, "2 preços em 1 produto", TModalResult::mrYes, TMsgDlgType::mtInformation,
           "Cálculo " + second + " estornado (lançamento " + undo + "): 2 preços voltaram ao que eram antes dele.");
      rows = Rows(form);
      ASSERT_EQ(rows.size(), 3u);
      EXPECT_EQ(rows[0], (std::vector<std::string>{undo, "hoje", "Estorno", kOperator, "0001", "001", Hoje(), "1",
                                                   "2", "0", "Estorno do cálculo " + second}));
      EXPECT_EQ(rows[1][kSituacao], "Estornado (lançamento " + undo + ")");
      EXPECT_EQ(form.cdsCalculosNRCALCPRECO->AsString(), second);
      const std::string ja = "O cálculo " + second + " já foi estornado (lançamento " + undo + ").";
      EXPECT_FALSE(form.sbtEstornar->Enabled());
      EXPECT_FALSE(form.mnuEstornar->Enabled());
      EXPECT_EQ(form.sbtEstornar->Hint(), ja);
      EXPECT_EQ(form.lblMotivo->Caption(), ja);
      EXPECT_TRUE(form.sbtPrecos->Enabled()) << "an undone run's prices are still on record";

      // An undo is not offered for undoing, nor has it prices to show: Ctrl+E and Enter do
      // nothing there (an unscripted dialog would fail the test).
      user.SelectCell(*form.dbgPadrao, 0, 0);
      EXPECT_FALSE(form.sbtEstornar->Enabled());
      EXPECT_FALSE(form.sbtPrecos->Enabled());
      EXPECT_EQ(form.lblMotivo->Caption(),
                "O lançamento " + undo + " é um estorno: só cálculos de preço podem ser estornados.");
      user.ShortCut('E', vcl::ssCtrl);
      user.Key(vcl::VK_RETURN);
      EXPECT_EQ(form.cdsCalculos.RecordCount(), 3);
      user.Click(form.sbtFechar);
    });
    // The first run's price is back in force: the history names it again.
    LoadRange(calc, "1010001", "1010001");
    user.OnModal("frmHistPreco", [&](vcl::TCustomForm& dialog) {
      auto& history = static_cast<TfrmHistPreco&>(dialog);
      const auto rows = Drawn(*history.dbgPadrao);
      ASSERT_EQ(rows.size(), 4u);
      EXPECT_EQ(std::vector<std::string>(rows[1].begin() + 1, rows[1].begin() + 6),
                (std::vector<std::string>{Hoje(), "11,50", "nenhum", "", first}));
      user.Click(history.sbtFechar);
    });
    user.ShortCut('H', vcl::ssCtrl);
    user.Click(calc.sbtFechar);
  });
  EXPECT_EQ(PricesWithDates(), (std::vector<std::string>{"01 " + semana + " 10 OUTRO", "01 " + hoje + " 11.5 TESTE",
                                                         "02 " + semana + " 10 OUTRO", "02 " + hoje + " 11.5 TESTE"}));

  // Now the first run may go too: the rows it added are removed.
  TfrmCompPrecoProd& composition = *Cli_ped05906::frmCompPrecoProd;
  user.Focus(composition.dbgPadrao);
  Runs([&](TfrmCalcRealizados& form) {
    Undo(form, 2, "2 preços em 1 produto", TModalResult::mrYes, TMsgDlgType::mtInformation,
         "Cálculo " + first + " estornado (lançamento " + std::to_string(std::stoi(second) + 2) +
             "): 2 preços voltaram ao que eram antes dele.");
    user.Key(vcl::VK_ESCAPE);
  });
  EXPECT_EQ(PricesWithDates(),
            (std::vector<std::string>{"01 " + semana + " 10 OUTRO", "02 " + semana + " 10 OUTRO"}));
}

TEST_F(PriceRunsTest, RefusalsAndEntriesThatAreNoRun) {
  Calcula(kCustoAtual);
  // Another operator's run: this one may not take it back.
  Exec("UPDATE CALCPRECO SET CDOPERADOR = 'OUTRO'");
  // A registration on record beside it.
  Exec("INSERT INTO CALCPRECO (NRCALCPRECO, IDCALCPRECO, CDFILIAL, CDFATPRECO, CDOPERADOR, DTINICALC, "
       "DTFIMCALC, QTPRODMARC, DSCALCPRECO) VALUES (50, 'A', '0001', '001', 'TESTE', '" +
       IsoDate(vcl::Date()) + " 08:15:00', '" + IsoDate(vcl::Date()) +
       " 08:15:01', 3, 'Item 003 a 2,5% de 1010001 a 1010003 (nível 3)')");
  TfrmCompPrecoProd& composition = Launch();
  Runs([&](TfrmCalcRealizados& form) {
    const auto rows = Rows(form);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"50", "hoje", "Cadastro", kOperator, "0001", "001", "", "3", "0",
                                                 "0", "Item 003 a 2,5% de 1010001 a 1010003 (nível 3)"}));
    EXPECT_EQ(rows[0][kDataHora], "hoje");
    EXPECT_FALSE(form.sbtEstornar->Enabled());
    EXPECT_FALSE(form.sbtPrecos->Enabled());
    EXPECT_EQ(form.sbtEstornar->Hint(),
              "O lançamento 50 é um cadastro automático: só cálculos de preço podem ser estornados.");
    user.ShortCut('E', vcl::ssCtrl);

    Undo(form, 1, "2 preços em 1 produto", TModalResult::mrYes, TMsgDlgType::mtError,
         "Somente o operador OUTRO, que fez o cálculo 1, ou um operador autorizado a estornar cálculos "
         "de outros pode estorná-lo.");
    EXPECT_EQ(form.cdsCalculos.RecordCount(), 2) << "nothing written";
    // F5 reads the list again, on the same entry.
    user.ShortCut(vcl::VK_F1 + 4, 0);
    EXPECT_EQ(form.cdsCalculosNRCALCPRECO->AsString(), "1");
    user.ShortCut('Q', vcl::ssCtrl);
  });
  EXPECT_EQ(composition.mnuCalcRealizados->Caption(), "Cálculos Rea&lizados");
  EXPECT_EQ(PricesWithDates().size(), 4u);
}

}  // namespace
}  // namespace screen_testing
