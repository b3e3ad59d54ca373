// The review of a run's prices alone, with the rows it is given: its order, its sorting by title
// and by key, its filters and totals, rises and falls as it draws them, and its commands in both
// of its modes (the callbacks stand for the calculation screen).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Morvala.h"
#include "platform/Exceptions.h"
#include "platform/testing/UserDriver.h"
#include "simulation/Cli_ped05911.h"

namespace {

using Cli_ped05911::TfrmSimulaCalcPreco;
using vcl::TFieldType;
using vcl::Variant;

// The virtual codes of the function keys are consecutive, so F1 plus 5 is F6 and F1 plus 7 is F8.
constexpr vcl::Word kF6 = vcl::VK_F1 + 5;
constexpr vcl::Word kF8 = vcl::VK_F1 + 7;
const Variant kNull{vcl::Null};

// Grid columns.
constexpr int kCodigo = 0, kNome = 1, kNovo = 4, kVariacao = 5, kPercentual = 6, kErro = 7;

// Builds a packet in the layout the review reads. Every row must give its nine values in the order
// of these fields, since nothing but position ties a value to its column.
vcl::TDataPacket Review(std::vector<vcl::PacketRow> rows) {
  vcl::TDataPacket p;
  p.Fields = {{"CDPRODUTO", TFieldType::String, 10}, {"CDARVPROD", TFieldType::String, 20},
              {"NMPRODUTO", TFieldType::String, 50}, {"CDPRECOBASE", TFieldType::String, 2},
              {"VRPRECOATUAL", TFieldType::Float, 0}, {"VRPRECONOVO", TFieldType::Float, 0},
              {"VRVARIACAO", TFieldType::Float, 0},   {"VRPERVARIACAO", TFieldType::Float, 0},
              {"IDERRO", TFieldType::String, 1}};
  p.Rows = std::move(rows);
  return p;
}

// Five products: rises, falls, no change, a price where none was in force, a failure.
vcl::TDataPacket Simulated() {
  // Six rows for five products, because Alfa has a price under two bases. The percentage is
  // relative to the current price: Gama goes from 8 to 6, a change of -2, which is -25 per cent of
  // 8. The rows are not in the order the screen opens with, so the tests can tell that it sorts
  // them.
  return Review({
      {"0000000001", "1010001", "Alfa", "01", 10.0, 11.0, 1.0, 10.0, ""},
      {"0000000001", "1010001", "Alfa", "02", 20.0, 19.0, -1.0, -5.0, ""},
      {"0000000002", "1010002", "Beta", "01", kNull, 5.0, kNull, kNull, ""},
      {"0000000003", "1010003", "Gama", "01", 8.0, 6.0, -2.0, -25.0, ""},
      {"0000000004", "1010004", "Delta", "01", 3.0, kNull, kNull, kNull, "Z"},
      {"0000000005", "1010005", "Épsilon", "01", 4.0, 4.0, 0.0, 0.0, ""},
  });
}

// Opens the real review form under a simulated user. The form is modal, so a test's checks run in
// a script called while it is open, and the script has to close it.
class ReviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Morvala::Session s;
    // The mask gives product codes their dots: 1010003 is shown as 10.10.003.
    s.product_mask = "99.99.999;0; ";
    Morvala::SetSession(s);
    Cli_ped05911::Initialization();
  }
  void TearDown() override {
    Cli_ped05911::Finalization();
    // Forms waiting to be released are dealt with before the session is reset.
    vcl::Application().ProcessReleases();
    Morvala::Reset();
  }

  // The review opened with `revisao`; `script` acts in it. The opener's answer.
  bool Open(const unit::RevisaoPrecos& revisao, const std::function<void(TfrmSimulaCalcPreco&)>& script) {
    // The script's checks would be skipped without a sound if the form never opened, so shown is
    // checked after the call.
    bool shown = false, confirmed = false;
    // The script is registered before the form is created, because the call below returns only
    // once the modal form has closed.
    user.OnModal("frmSimulaCalcPreco", [&](vcl::TCustomForm& form) {
      shown = true;
      script(static_cast<TfrmSimulaCalcPreco&>(form));
    });
    vcl::Dispatch([&] { confirmed = Cli_ped05911::CriaSimulaCalcPreco(revisao); });
    EXPECT_TRUE(shown);
    return confirmed;
  }
  // Opens the usual rows with a confirm callback that only counts its calls, and with no callback
  // to simulate again.
  bool Simulation(const std::function<void(TfrmSimulaCalcPreco&)>& script) {
    unit::RevisaoPrecos revisao;
    revisao.linhas = vcl::PacketToVariant(Simulated());
    revisao.confirma = [this] { ++stored_; };
    return Open(revisao, script);
  }

  // What a column shows, row by row, as the grid draws it.
  std::vector<std::string> Column(TfrmSimulaCalcPreco& form, int col) {
    // Reads the text last drawn in each cell, not the data behind it, so signs, number format and
    // masks are all part of what is compared.
    std::vector<std::string> out;
    for (int r = 0; r < form.dbgPadrao->RowCount(); ++r) out.push_back(user.DrawCell(*form.dbgPadrao, r, col).LastText());
    return out;
  }
  // The labels come in a fixed order that the expected lists follow: products, prices, failures,
  // average, biggest rise, biggest fall.
  static std::vector<std::string> Totals(TfrmSimulaCalcPreco& form) {
    return {form.lblTotProdutos->Caption(), form.lblTotPrecos->Caption(), form.lblTotFalhas->Caption(),
            form.lblTotMedia->Caption(),    form.lblTotAlta->Caption(),   form.lblTotBaixa->Caption()};
  }

  vcl::testing::UserDriver user;
  // Counts the runs of the confirm callback. The framework builds a new fixture for each test, so
  // it starts at 0.
  int stored_ = 0;
};

TEST_F(ReviewTest, ItOpensOnTheBiggestChangesWithTheTotals) {
  const bool confirmed = Simulation([&](TfrmSimulaCalcPreco& form) {
    EXPECT_EQ(form.Caption(), "Simulação do Cálculo do Preço");
    EXPECT_EQ(form.lblCodTela.Caption(), "PED05911");
    EXPECT_EQ(form.HelpContext(), 12201006);
    EXPECT_EQ(user.FocusedControl(), form.dbgPadrao);
    // The size of the change in per cent first, rises and falls alike; then the price that had
    // none before; the failure last.
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Gama", "Alfa", "Alfa", "Épsilon", "Beta", "Delta"}));
    EXPECT_EQ(Column(form, kCodigo)[0], "10.10.003");
    EXPECT_EQ(Column(form, kPercentual),
              (std::vector<std::string>{"▼ -25,00%", "▲ +10,00%", "▼ -5,00%", "0,00%", "", ""}));
    EXPECT_EQ(Column(form, kVariacao), (std::vector<std::string>{"▼ -2,00", "▲ +1,00", "▼ -1,00", "0,00", "", ""}));
    // The failure is the last row, index 5, and its code "Z" is shown as a message.
    EXPECT_EQ(Column(form, kErro)[5], "Divisão por zero.");
    // Six rows less one failure give 5 prices. The average takes the four known percentages: 10 -
    // 5 - 25 + 0 is -20, and -20 / 4 is -5. Beta had no price before and so does not count; with
    // it the result would be -4.
    EXPECT_EQ(Totals(form), (std::vector<std::string>{"Produtos: 5", "Preços: 5", "Falhas: 1",
                                                      "Variação média: ▼ -5,00%",
                                                      "Maior alta: ▲ +10,00% (10.10.001)",
                                                      "Maior baixa: ▼ -25,00% (10.10.003)"}));
    EXPECT_EQ(form.lblLinhas->Caption(), "Mostrando 6 de 6 linhas");
    EXPECT_EQ(form.lblOrdem->Caption(), "Ordem: maior variação primeiro");
    EXPECT_TRUE(form.sbtConfirma.Showing());
    EXPECT_EQ(form.sbtFechar.Caption(), "Cancelar");
    EXPECT_FALSE(form.sbtSimular->Showing()) << "no callback to simulate again";
    user.Key(vcl::VK_ESCAPE);
  });
  // Closing with Esc answers false, which the caller can tell from a confirmed review.
  EXPECT_FALSE(confirmed);
  EXPECT_EQ(stored_, 0) << "cancelled: nothing stored";
}

TEST_F(ReviewTest, RisesAndFallsAreToldApartByColourAndSign) {
  Simulation([&](TfrmSimulaCalcPreco& form) {
    vcl::TDBGrid& grid = *form.dbgPadrao;
    // The row numbers follow the opening order: 0 is Gama, 1 is Alfa's rise, 3 is Épsilon without
    // change and 5 is Delta's failure. The new price takes the colour of its change too.
    const struct {
      int row, col;
      bool selected;
      const char* text;
      vcl::TColor colour;
    } cases[] = {
        {0, kVariacao, false, "▼ -2,00", vcl::clRed},     {1, kVariacao, false, "▲ +1,00", vcl::clGreen},
        {1, kNovo, false, "11,00", vcl::clGreen},          {0, kNovo, false, "6,00", vcl::clRed},
        {3, kPercentual, false, "0,00%", vcl::clWindowText}, {1, kNome, false, "Alfa", vcl::clWindowText},
        // Selected, in the highlight colours: the sign still tells.
        {1, kPercentual, true, "▲ +10,00%", vcl::clHighlightText},
        {5, kErro, false, "Divisão por zero.", vcl::clMaroon},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.text);
      const vcl::TRecordingCanvas canvas = user.DrawCell(grid, c.row, c.col, c.selected);
      ASSERT_NE(canvas.LastTextOp(), nullptr);
      EXPECT_EQ(canvas.LastText(), c.text);
      EXPECT_EQ(canvas.LastTextOp()->FontColor, c.colour);
      // The first operation on the canvas carries the cell's background, so its brush shows
      // whether the row was drawn as selected.
      EXPECT_EQ(canvas.Ops().front().BrushColor, c.selected ? vcl::clHighlight : vcl::clInfoBk);
    }
    // Amounts end 2 pixels before the cell's right edge.
    const vcl::TRecordingCanvas price = user.DrawCell(grid, 1, kNovo);
    int left = 0;
    for (int c = 0; c < kNovo; ++c) left += grid.Columns(c).Width();
    // The recorded text is 6 pixels a character, so the five of "11,00" take 30. With the margin
    // of 2, the text must start 32 pixels before the right edge of the cell.
    EXPECT_EQ(price.LastTextOp()->X, left + grid.Columns(kNovo).Width() - 6 * 5 - 2);
    user.Key(vcl::VK_ESCAPE);
  });
}

TEST_F(ReviewTest, AnyColumnSortsByItsTitleAndByKey) {
  Simulation([&](TfrmSimulaCalcPreco& form) {
    vcl::TDBGrid& grid = *form.dbgPadrao;
    // The first click on a title sorts upwards and a second one on the same title turns the order
    // round.
    user.TitleClick(grid, kNome);
    // Accents and letter case do not part names.
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Alfa", "Alfa", "Beta", "Delta", "Épsilon", "Gama"}));
    EXPECT_EQ(user.GridTitles(grid)[kNome], "Nome ▲");
    EXPECT_EQ(form.lblOrdem->Caption(), "Ordem: Nome, crescente");
    user.TitleClick(grid, kNome);
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Gama", "Épsilon", "Delta", "Beta", "Alfa", "Alfa"}));
    EXPECT_EQ(user.GridTitles(grid)[kNome], "Nome ▼");

    // By key: the column the arrows select, Ctrl+O; an empty cell goes last either way.
    user.Focus(grid);
    // Moves one column at a time to the new price. The assertion below stops the test if the
    // selection ends elsewhere, since Ctrl+O would then sort another column.
    for (int c = grid.SelectedIndex(); c < kNovo; ++c) user.GridKey(grid, vcl::VK_RIGHT);
    ASSERT_EQ(grid.SelectedIndex(), kNovo);
    user.Key('O', vcl::ssCtrl);
    // The prices sort as numbers: as text, "11,00" would come before "4,00". The empty cell is
    // Delta's, which has no new price.
    EXPECT_EQ(Column(form, kNovo), (std::vector<std::string>{"4,00", "5,00", "6,00", "11,00", "19,00", ""}));
    EXPECT_EQ(user.GridTitles(grid)[kNome], "Nome") << "one column shows the order";
    user.Key('O', vcl::ssCtrl);
    EXPECT_EQ(Column(form, kNovo), (std::vector<std::string>{"19,00", "11,00", "6,00", "5,00", "4,00", ""}));
    EXPECT_EQ(form.lblOrdem->Caption(), "Ordem: Preço Novo, decrescente");
    user.Key(vcl::VK_ESCAPE);
  });
}

TEST_F(ReviewTest, FiltersByTheSizeOfTheChangeAndForFailures) {
  Simulation([&](TfrmSimulaCalcPreco& form) {
    // Above 5 % either way, and the price that had none before; Enter applies it.
    user.SetText(*form.nedVariacao, "5");
    user.Key(vcl::VK_RETURN);
    // The limit itself is left out: Alfa's fall of exactly 5 per cent is missing, while its rise
    // of 10 stays. Épsilon, without change, and Delta, which failed, are missing too.
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Gama", "Alfa", "Beta"}));
    EXPECT_EQ(form.lblLinhas->Caption(), "Mostrando 3 de 6 linhas");
    // The order holds under the filter.
    user.TitleClick(*form.dbgPadrao, kNome);
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Alfa", "Beta", "Gama"}));
    user.Focus(*form.chkFalhas);
    user.KeyPress(' ');
    // Delta appears although the 5 is still in the other box and its change is empty, so asking
    // for failures is not narrowed by the size of the change.
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Delta"}));
    user.KeyPress(' ');
    // Clearing the check box brings back the three rows of the size filter, which was kept
    // meanwhile.
    EXPECT_EQ(form.dbgPadrao->RowCount(), 3);
    // Leaving an emptied box shows every row again; the totals are the whole simulation's.
    user.SetText(*form.nedVariacao, "");
    user.Focus(*form.dbgPadrao);
    EXPECT_EQ(form.dbgPadrao->RowCount(), 6);
    // Filters change the rows shown and their count, not this total.
    EXPECT_EQ(form.lblTotProdutos->Caption(), "Produtos: 5");
    user.Key(vcl::VK_ESCAPE);
  });
}

TEST_F(ReviewTest, ConfirmStoresThroughItsCallbackAndARefusalKeepsTheReviewOpen) {
  EXPECT_TRUE(Simulation([&](TfrmSimulaCalcPreco& form) {
    EXPECT_EQ(form.sbtConfirma.KeyHint(), "F8");
    user.Key(kF8);
    // The callback has already run when the key press returns, and the review then closes with
    // true.
    EXPECT_EQ(stored_, 1);
  }));

  unit::RevisaoPrecos refused;
  refused.linhas = vcl::PacketToVariant(Simulated());
  // The server's refusal reaches the form as an exception from the callback. The form shows its
  // message and stays open, so only the later close ends it, with false.
  refused.confirma = [] { throw vcl::EServerError("Os dados de 1 produtos mudaram desde a simulação. Simule novamente."); };
  EXPECT_FALSE(Open(refused, [&](TfrmSimulaCalcPreco& form) {
    // The message is announced before the key, because the box comes up while F8 is being handled.
    user.ExpectMessage(vcl::TMsgDlgType::mtError, "Os dados de 1 produtos mudaram desde a simulação. Simule novamente.");
    user.Key(kF8);
    EXPECT_TRUE(form.Visible()) << "the review stays, to simulate again or cancel";
    user.Click(form.sbtFechar);
  }));
}

TEST_F(ReviewTest, SimulatingAgainShowsItsProgressReloadsAndCanBeStopped) {
  unit::RevisaoPrecos revisao;
  // Two parts of one list load as one.
  vcl::TDataPacket first = Simulated(), second = Simulated();
  first.Rows.resize(3);
  // The first part keeps rows 0 to 2 and the second keeps the other three, so together they make
  // the same six rows with none repeated.
  second.Rows.erase(second.Rows.begin(), second.Rows.begin() + 3);
  revisao.linhas = vcl::VarArrayOf({vcl::PacketToVariant(first), vcl::PacketToVariant(second)});
  revisao.confirma = [this] { ++stored_; };
  std::vector<std::string> progress;
  bool stop = false;
  // Stands for the calculation screen: it reports 0 and then 2 of 4 products, and gives up with
  // null as soon as the progress callback answers false. A complete run returns a whole new list.
  revisao.simula_novamente = [&](const unit::Progresso& progresso) -> Variant {
    for (std::size_t done = 0; done < 4; done += 2) {
      if (!progresso(done, 4)) return kNull;
    }
    return vcl::PacketToVariant(Review({{"0000000009", "1010009", "Zeta", "01", 1.0, 2.0, 1.0, 100.0, ""}}));
  };
  EXPECT_FALSE(Open(revisao, [&](TfrmSimulaCalcPreco& form) {
    EXPECT_EQ(form.dbgPadrao->RowCount(), 6);
    EXPECT_EQ(form.sbtSimular->KeyHint(), "F6");
    // The hook runs while the form handles messages during a simulation, the only moment when the
    // progress text and the disabled command can be seen. It also plays the user pressing Esc in
    // the second run.
    user.Backend().on_process_messages = [&] {
      progress.push_back(form.lblProgresso->Caption());
      EXPECT_FALSE(form.sbtConfirma.EffectiveEnabled()) << "no command while the prices come";
      if (stop) user.Key(vcl::VK_ESCAPE);
    };
    user.Key(kF6);
    // The new list replaces the old one; the six earlier rows are not kept beside it.
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Zeta"}));
    EXPECT_EQ(form.lblTotProdutos->Caption(), "Produtos: 1");
    EXPECT_FALSE(form.lblProgresso->Showing());
    EXPECT_TRUE(form.sbtConfirma.EffectiveEnabled());

    // Esc stops the next one: the rows shown stay, but the server no longer holds them.
    stop = true;
    user.Key(kF6);
    EXPECT_TRUE(form.Visible()) << "Esc stopped the simulation, not the review";
    EXPECT_EQ(Column(form, kNome), (std::vector<std::string>{"Zeta"}));
    // The rows can still be read after the stop, but confirming needs a new complete simulation.
    EXPECT_FALSE(form.sbtConfirma.EffectiveEnabled());
    EXPECT_EQ(form.lblProgresso->Caption(),
              "Simulação interrompida: simule novamente (F6) para poder confirmar.");
    // The hook is removed before the next key, so that later message handling adds no captions and
    // sends no further Esc.
    user.Backend().on_process_messages = nullptr;
    user.Key(kF8);
    EXPECT_EQ(stored_, 0);
    user.Key(vcl::VK_ESCAPE);
  }));
  // The complete run gives two captions, at 0 and 2. The stopped one gives only the first, because
  // Esc arrives while it is shown.
  EXPECT_EQ(progress, (std::vector<std::string>{"Simulando o cálculo: 0 de 4 produtos. Esc cancela.",
                                                "Simulando o cálculo: 2 de 4 produtos. Esc cancela.",
                                                "Simulando o cálculo: 0 de 4 produtos. Esc cancela."}));
}

// With neither callback set, the review is only for reading: both commands are hidden, their keys
// do nothing and the close button says so.
TEST_F(ReviewTest, AStoredRunsPricesAreOnlyRead) {
  unit::RevisaoPrecos revisao;
  revisao.linhas = vcl::PacketToVariant(Simulated());
  EXPECT_FALSE(Open(revisao, [&](TfrmSimulaCalcPreco& form) {
    EXPECT_FALSE(form.sbtConfirma.Showing());
    EXPECT_FALSE(form.sbtSimular->Showing());
    EXPECT_EQ(form.sbtFechar.Caption(), "Fechar");
    user.Key(kF8);
    user.Key(kF6);
    EXPECT_TRUE(form.Visible());
    user.Key('Q', vcl::ssCtrl);
  }));
  // Rows the review cannot read are the data set's error, and no window stays behind.
  vcl::TDataPacket lacking = Simulated();
  // The last field and the last value of each row go together, so the packet stays consistent and
  // lacks only IDERRO.
  lacking.Fields.pop_back();
  for (auto& row : lacking.Rows) row.pop_back();
  revisao.linhas = vcl::PacketToVariant(lacking);
  user.ExpectMessage(vcl::TMsgDlgType::mtError, "cdsSimulacao: Campo 'IDERRO' não encontrado.");
  // Called directly and not through Open(), which would fail the test because no form is shown.
  // Processing the releases then lets the half-built form go before the global pointer is checked.
  vcl::Dispatch([&] { Cli_ped05911::CriaSimulaCalcPreco(revisao); });
  vcl::Application().ProcessReleases();
  EXPECT_EQ(Cli_ped05911::frmSimulaCalcPreco, nullptr);
}

}  // namespace
