// The filter panel: branch, adjustment factor, cost type and the product list they load.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

// Leaving the field does the work: "2" becomes "0002" first, and the name is looked up with the
// padded code.
TEST_F(CompositionTest, BranchIsBroughtToWidthBeforeItsLookUp) {
  TfrmCompPrecoProd& form = Launch();
  user.SetText(*form.medCdFilial, "2");
  EXPECT_EQ(form.edtNmFilial->Text(), "");  // a change empties the name
  user.Tab();
  EXPECT_EQ(form.medCdFilial->Text(), "0002");
  EXPECT_EQ(form.edtNmFilial->Text(), "Filial Centro");
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(CompositionTest, EmptyOrUnknownBranchIsRefusedWithTheFocusKept) {
  struct Case {
    std::string typed, message;
  };
  const Case cases[] = {{"", "Filial deve ser informada."},
                        {"9", "Filial não cadastrada."}};
  TfrmCompPrecoProd& form = Launch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    user.SetText(*form.medCdFilial, c.typed);
    // The expected message is registered before the Tab, because the box opens, and has to be
    // answered, while the Tab is still being processed.
    user.ExpectMessage(TMsgDlgType::mtError, c.message);
    user.Tab();
    EXPECT_EQ(user.FocusedControl(), form.medCdFilial);
    EXPECT_EQ(form.edtNmFilial->Text(), "");
  }
}

TEST_F(CompositionTest, BranchSearchFillsCodeAndName) {
  TfrmCompPrecoProd& form = Launch();
  // The pick is arranged first; the click then opens the search list and takes the row with that
  // code.
  user.PickNextWhere("CDFILIAL", "0003");
  user.Click(*form.btnPesqFilial);
  EXPECT_EQ(form.medCdFilial->Text(), "0003");
  EXPECT_EQ(form.edtNmFilial->Text(), "Filial Norte");
}

// An empty factor passes when the field is merely left with Tab. The name is emptied but
// stCdFatPreco is not, so after this the global no longer matches what the screen shows.
TEST_F(CompositionTest, SilentFactorCheckPassesEmptyAndKeepsThePreviousCode) {
  TfrmCompPrecoProd& form = Launch();
  user.SetText(*form.medCdFatAjuste, "ATA");
  user.Tab();
  EXPECT_EQ(form.edtNmFatAjuste->Text(), "Atacado");
  // The user types the abbreviation; the global holds the code behind it, here "ATA" and "002".
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "002");

  user.SetText(*form.medCdFatAjuste, "");
  user.Tab();
  EXPECT_TRUE(user.Messages().empty());
  EXPECT_EQ(form.edtNmFatAjuste->Text(), "");
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "002");
}

TEST_F(CompositionTest, UnknownFactorIsRefusedEvenBySilentCheck) {
  TfrmCompPrecoProd& form = Launch();
  // A valid factor first sets the code to "001", so the loop can show that a refusal leaves it
  // alone.
  user.SetText(*form.medCdFatAjuste, "VAR");
  user.Tab();
  // "var" shows that the case of the letters counts, and the value with quotes that the typed text
  // is compared as a whole and never read as part of a condition.
  for (const std::string typed : {"XYZ", "var", "VAR' OR '1'='1"}) {
    SCOPED_TRACE(typed);
    user.SetText(*form.medCdFatAjuste, typed);
    user.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste não cadastrado.");
    user.Tab();
    EXPECT_EQ(user.FocusedControl(), form.medCdFatAjuste);
    EXPECT_EQ(form.edtNmFatAjuste->Text(), "");
    EXPECT_EQ(Cli_ped05906::stCdFatPreco, "001");
  }
}

// Unlike the Tab in the silent check, moving on to the product grid demands a factor. The refusal
// brings the focus back and both data sets stay closed.
TEST_F(CompositionTest, LeavingTheFilterWithoutFactorLoadsNothing) {
  TfrmCompPrecoProd& form = Launch();
  user.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
  user.Focus(form.dbgPadrao);
  EXPECT_EQ(user.FocusedControl(), form.medCdFatAjuste);
  EXPECT_FALSE(form.cdsProduto.Active());
  EXPECT_FALSE(form.cdsItens.Active());
}

TEST_F(CompositionTest, FactorSearchFillsAbbreviationAndNameButNotTheCode) {
  TfrmCompPrecoProd& form = Launch();
  user.PickNextWhere("SGFATPRECO", "EXP");
  user.Click(*form.btpPesqFatAjuste);
  EXPECT_EQ(form.medCdFatAjuste->Text(), "EXP");
  EXPECT_EQ(form.edtNmFatAjuste->Text(), "Exportação");
  // The search fills the two visible fields only, so the code is still empty although "EXP" is
  // displayed.
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "");
  // The next check sets it.
  user.Focus(form.dbgPadrao);
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "003");
}

TEST_F(CompositionTest, LeavingTheFilterLoadsProductsAndReenteringEmptiesBothGrids) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  ASSERT_TRUE(form.cdsProduto.Active());
  EXPECT_EQ(form.cdsProduto.RecordCount(), 30);
  EXPECT_EQ(form.cdsProduto.RecNo(), 1);
  // The load puts the session's mask on the code field, which is why the first row reads
  // "10.10.001"; emptying the grids takes the mask off again.
  EXPECT_EQ(form.cdsProdutoCDARVPROD->EditMask(), appserver::kDemoMask);
  auto products = user.GridRows(form.dbgPadrao);
  ASSERT_FALSE(products.empty());
  EXPECT_EQ(products[0], (std::vector<std::string>{"10.10.001", "Parafuso 000001"}));
  EXPECT_EQ(user.GridRows(*form.dbgItens),
            (std::vector<std::vector<std::string>>{{"001", "Mão de Obra", "10"},
                                                   {"002", "Frete", "5"}}));
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC+MO+FR");
  EXPECT_FALSE(user.BusyVisible());

  // Row 4 is the fifth record. Leaving the first product here gives the later check for record 1
  // its meaning: the position must come from the new load.
  Product(form, 4);
  user.Focus(*form.medCdFilial);
  EXPECT_FALSE(form.cdsProduto.Active());
  EXPECT_FALSE(form.cdsItens.Active());
  EXPECT_TRUE(user.GridRows(form.dbgPadrao).empty());
  EXPECT_EQ(form.cdsProdutoCDARVPROD->EditMask(), "");

  // Another branch and factor, and back out: reloaded on its first product.
  user.SetText(*form.medCdFilial, "0002");
  user.SetText(*form.medCdFatAjuste, "ATA");
  user.Focus(form.dbgPadrao);
  EXPECT_EQ(form.cdsProduto.RecNo(), 1);
  EXPECT_EQ(form.cdsProduto.RecordCount(), 30);
  EXPECT_TRUE(form.cdsItens.IsEmpty());  // no compositions at 0002
}

TEST_F(CompositionTest, CostTypeChoiceIsKeptForTheCalculationAndLoadsNothing) {
  TfrmCompPrecoProd& form = Launch();
  // The list index counts from 0 and the cost type from 1: index 2 gives 3, kept as text in "03".
  user.Select(*form.cbbTipoCust, 2);
  EXPECT_EQ(Cli_ped05906::inTpCusto, 3);
  EXPECT_EQ(form.stCdTpCusto, "03");
  EXPECT_FALSE(form.cdsProduto.Active());
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(CompositionTest, SearchInTheProductGrid) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  // The answer to the search dialog is set up before the button opens it.
  user.FindNext("NMPRODUTO", "porca 000014");
  user.Click(form.sbtProcurar);
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000014");
  // Moving to the found product also loads its items, as selecting its row would.
  EXPECT_EQ(form.cdsItens.RecordCount(), 2);
}

TEST_F(CompositionTest, ServerLostMidWorkShowsTheErrorAndKeepsTheScreenUsable) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  // The refresh button is enabled with the focus in the items grid, not in the product grid.
  user.Focus(*form.dbgItens);
  // Kept for comparison: a refresh that fails must leave the rows already shown.
  const auto before = user.GridRows(*form.dbgItens);
  server_->Stop();

  // The wording of a connection error is not fixed here, so the box is just answered, and its type
  // and non-empty text are checked afterwards.
  user.AnswerNextMessage(vcl::TModalResult::mrOk);
  user.Click(form.sbtVerificar);
  ASSERT_EQ(user.Messages().size(), 1u);
  EXPECT_EQ(user.Messages()[0].type, TMsgDlgType::mtError);
  EXPECT_FALSE(user.Messages()[0].text.empty());
  EXPECT_FALSE(user.BusyVisible());
  EXPECT_EQ(user.GridRows(*form.dbgItens), before);
  EXPECT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsBrowse);

  // An item typed meanwhile is not posted: its checks need the server.
  user.Click(form.sbtIncluir);
  // Values set straight into the fields skip the check made on leaving the code column, so it is
  // the confirm that meets the stopped server.
  form.cdsItensCDITFORPRECO->SetAsString("004");
  form.cdsItensVRPEFORMPREC->SetAsFloat(3);
  user.AnswerNextMessage(vcl::TModalResult::mrOk);
  user.Click(form.sbtConfirmar);
  // The record stays in insert state, which lets the second confirm below save it without
  // retyping.
  EXPECT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
  EXPECT_FALSE(user.BusyVisible());

  // The server is back (on another port): the same screen saves the item.
  server_->Start();
  port_ = server_->Port();
  Session(Login{});
  // Drops the two connection errors, so the check for no messages covers this confirm alone.
  user.ClearMessages();
  user.Click(form.sbtConfirmar);
  EXPECT_TRUE(user.Messages().empty());
  EXPECT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsBrowse);
  EXPECT_EQ(Stored("0000000001"), (std::vector<std::string>{"001=10", "002=5", "004=3"}));
}

}  // namespace
}  // namespace screen_testing
