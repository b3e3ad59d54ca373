// The registration run: its checks, the one server call in item and formula mode, the refresh of
// the composition screen, and every way the run can fail.

#include "tests/registration/RegistrationFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

// Product 8 carries another formula under ATA (factor 002) as well.
void add_ata_formula_of_product_8(soci::session& db) {
  db << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
        "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES "
        "('0001', '0000000008', '002', '001', 1, 'PC*3+MO+FR', 801), "
        "('0001', '0000000008', '002', '002', 1, 'PC*3+MO+FR', 802)";
}

TEST_F(RegistrationTest, ThePercentageIsCheckedByTheRunAlone) {
  struct Case {
    std::string typed;
    std::string stored;  // what the run stores; "" when the check refuses it
  };
  // One decimal place: typing takes no second one. A sign or a comma alone is no percentage.
  const Case cases[] = {{"0,5", "004=0.5"}, {"100", "004=100"}, {"2,55", "004=2.5"},
                        {"100,1", ""},      {"0", ""},          {"", ""},
                        {"-", ""},          {",", ""},          {"-,", ""}};
  TfrmCompPrecoProd& form = Composition();
  std::string stored;  // what the last accepted run left
  for (const Case& c : cases) {
    SCOPED_TRACE("percent '" + c.typed + "'");
    ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
      Range(s, "1010002", "1010003");
      Item(s, "004", c.typed);
      user.Tab();  // leaving the percentage says nothing
      EXPECT_TRUE(user.Messages().empty());
      if (!c.stored.empty()) {
        Confirm(s);
      } else {
        user.ExpectMessage(TMsgDlgType::mtError, "Percentual deve estar entre 1% e 100%.");
        user.Click(s.sbtConfirma);
        EXPECT_FALSE(s.panAnima->Visible());
      }
    }));
    if (!c.stored.empty()) stored = c.stored;
    const auto items = Stored("0000000003");
    EXPECT_EQ(items.size() == 3 ? items.back() : std::string(), stored);
    user.ClearMessages();
  }
}

TEST_F(RegistrationTest, AnItemGoesToTheWholeRangeAndTheCompositionReturnsToItsProduct) {
  TfrmCompPrecoProd& form = Composition();
  Product(form, 3);  // 1010004
  Cli_ped05907::stProduto = "left over";
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    Range(s, "1010002", "1020002");
    Item(s, "3", "2,5");
    Confirm(s);
    EXPECT_FALSE(s.Visible()) << "closed by the run";
  }));
  EXPECT_EQ(Cli_ped05907::frmCadPercentual, nullptr);
  EXPECT_EQ(Cli_ped05907::stProduto, "");
  for (const char* product :
       {"0000000002", "0000000003", "0000000004", "0000000005", "0000000006", "0000000007"}) {
    SCOPED_TRACE(product);
    const auto items = Stored(product);
    EXPECT_NE(std::find(items.begin(), items.end(), "003=2.5"), items.end());
  }
  EXPECT_EQ(Stored("0000000001").size(), 2u);
  EXPECT_EQ(Stored("0000000008").size(), 2u);
  EXPECT_EQ(StoredFormula("0000000004", "003"), "PC+MO+FR") << "carries the product's formula";

  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  const auto rows = user.GridRows(*form.dbgItens);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows.back(), (std::vector<std::string>{"003", "Impostos", "2,5"}));
  EXPECT_TRUE(form.Active());
}

TEST_F(RegistrationTest, APickedFormulaGoesOutUnderItsOwnFactorWithoutTheItemChecks) {
  add_ata_formula_of_product_8(*Db());
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    Range(s, "1010001", "1010003");
    user.PickNextWhere("DSFORMCALCPRECO", "PC*3+MO+FR");
    user.Click(*s.BtnPesquisa2);
    Confirm(s);
  }));
  for (const char* product : {"0000000001", "0000000002", "0000000003"}) {
    EXPECT_EQ(StoredFormula(product, "001"), "PC*3+MO+FR") << product;
    EXPECT_EQ(Stored(product).size(), 2u) << "no item added";
  }
  EXPECT_EQ(StoredFormula("0000000004", "001"), "PC+MO+FR");

  // Picked and removed again: an item run; the formula's product is not sent.
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    Range(s, "1010004", "1010004");
    user.PickNextWhere("CDFATPRECO", "002");
    user.Click(*s.BtnPesquisa2);
    ASSERT_EQ(s.edtDsFrmCalcPrec->Text(), "PC*3+MO+FR");
    user.Focus(*s.edtDsFrmCalcPrec);
    user.Key(vcl::VK_BACK);
    Item(s, "5", "1,5");
    Confirm(s);
  }));
  EXPECT_EQ(Cli_ped05907::stProduto, "");
  EXPECT_EQ(Stored("0000000004"), (std::vector<std::string>{"001=13", "002=5", "005=1.5"}));
  EXPECT_EQ(StoredFormula("0000000004", "005"), "PC+MO+FR");
}

// The list reloads whenever the search opens; what the box shows is what the run sends, however
// the list was left.
TEST_F(RegistrationTest, TheRunSendsTheFactorOfTheFormulaTheBoxShows) {
  add_ata_formula_of_product_8(*Db());
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    Range(s, "1010001", "1010003");
    EXPECT_EQ(s.stCdFatFormula, "") << "nothing picked yet";
    user.PickNextWhere("DSFORMCALCPRECO", "PC*3+MO+FR");
    user.Click(*s.BtnPesquisa2);
    EXPECT_EQ(s.stCdFatFormula, "002");
    // Opened again and left without a pick: the list starts over on its first row.
    user.CancelNextPick();
    user.Click(*s.BtnPesquisa2);
    ASSERT_EQ(s.cdsPesqForm.FieldByName("CDFATPRECO").AsString(), "001");
    EXPECT_EQ(s.edtDsFrmCalcPrec->Text(), "PC*3+MO+FR");
    Confirm(s);
  }));
  for (const char* product : {"0000000001", "0000000002", "0000000003"}) {
    EXPECT_EQ(StoredFormula(product, "001"), "PC*3+MO+FR") << product;
  }

  // Removed with backspace, the factor once picked stays; a new screen starts without one.
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    EXPECT_EQ(s.stCdFatFormula, "");
    Range(s, "1010004", "1010004");
    user.PickNextWhere("CDFATPRECO", "002");
    user.Click(*s.BtnPesquisa2);
    ASSERT_EQ(s.edtDsFrmCalcPrec->Text(), "PC*3+MO+FR");
    user.Focus(*s.edtDsFrmCalcPrec);
    user.Key(vcl::VK_BACK);
    EXPECT_EQ(s.stCdFatFormula, "002");
  }));
}

TEST_F(RegistrationTest, ARefusedRunLeavesTheScreenOpenForAnotherAttempt) {
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    // The formula of product 21 names items that products 1 to 3 do not have.
    Range(s, "1010001", "1010003");
    user.PickNextWhere("DSFORMCALCPRECO", "PC+IM-DC");
    user.Click(*s.BtnPesquisa2);
    user.ExpectMessage(TMsgDlgType::mtError,
                       "Produto 1010001 (Parafuso 000001), fórmula \"PC+IM-DC\": Item de "
                       "Composição não cadastrado.");
    user.Click(s.sbtConfirma);
    EXPECT_FALSE(s.panAnima->Visible());
    EXPECT_FALSE(s.amnExec->Active());
    EXPECT_EQ(Cli_ped05907::frmCadPercentual, &s);
    EXPECT_EQ(s.medProdFin->Text(), "1010003");
    EXPECT_EQ(s.edtDsFrmCalcPrec->Text(), "PC+IM-DC");

    // The checks come first, before anything is shown or sent.
    user.SetText(*s.medCdFatAjuste, "");
    user.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
    user.Click(s.sbtConfirma);
    EXPECT_EQ(Name(user.FocusedControl()), "medCdFatAjuste");
    user.SetText(*s.medCdFatAjuste, "VAR");

    user.Focus(*s.edtDsFrmCalcPrec);
    user.Key(vcl::VK_BACK);
    user.ExpectMessage(TMsgDlgType::mtError, "Composição do produto deve ser informada.");
    user.Click(s.sbtConfirma);
    EXPECT_EQ(Name(user.FocusedControl()), "medCdComp");
    Item(s, "4", "3");
    Confirm(s);
  }));
  EXPECT_EQ(Stored("0000000002"), (std::vector<std::string>{"001=11", "002=5", "004=3"}));
  EXPECT_EQ(StoredFormula("0000000002", "001"), "PC+MO+FR");
}

TEST_F(RegistrationTest, AFailedRefreshIsReportedAfterTheRunAndLeavesTheScreenOpen) {
  // The composition screen shows no product: its factor was never given.
  TfrmCompPrecoProd& form = Launch();
  bool still_open = false;
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    Range(s, "1010001", "1010002");
    Item(s, "4", "3");
    user.ExpectMessage(TMsgDlgType::mtInformation,
                       "O cadastramento automático foi realizado com sucesso.");
    user.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
    user.Click(s.sbtConfirma);
    still_open = Cli_ped05907::frmCadPercentual == &s;
  }));
  EXPECT_TRUE(still_open);
  EXPECT_EQ(Stored("0000000001").back(), "004=3") << "the registration itself was done";
  EXPECT_FALSE(form.cdsProduto.Active());
}

}  // namespace
}  // namespace screen_testing
