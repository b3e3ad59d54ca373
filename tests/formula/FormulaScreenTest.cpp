// The editor's screen: what it shows for a product, its states from opening to closing, storing
// a formula and what the composition screen shows afterwards.

#include "tests/formula/FormulaFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

// Product 1 ("1010001") carries MO and FR with "PC+MO+FR"; a third item, with the same formula
// as every item of a composition carries, is added for it.
class ThreeItemsTest : public FormulaTest {
 protected:
  // The standard fixture is built first because the insert needs its tables. Item 004 sorts after
  // MO and FR, so it becomes the third button.
  void BuildFixture(const std::string& path) override {
    BuildFixtureDatabase(path);
    *appserver::OpenDatabase(appserver::ParseDbUrl(path))
        << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
           "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000001', '001', '004', 2, 'PC+MO+FR', 900)";
  }
};

// Edit takes the product's position counted from zero: 0 opens 0000000001, 3 opens 0000000004. The
// callback runs while the editor is open, and the editor is closed by the time Edit returns, so
// checks on the open form belong inside the callback.
TEST_F(ThreeItemsTest, TheScreenShowsOneButtonPerItemAndTheKeypad) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(f.Caption(), "Fórmula de Cálculo do Preço");
    EXPECT_EQ(f.lblCodTela.Caption(), "PED05909");
    EXPECT_EQ(f.BorderStyle(), vcl::TFormBorderStyle::bsDialog);
    EXPECT_EQ(f.HelpFile(), "Pedhelp.hlp");
    EXPECT_EQ(f.HelpContext(), 12201004);
    EXPECT_EQ(f.netCalcPreco->ServerName(), "PED05906.rdmOpcioPrBase");
    EXPECT_FALSE(f.netCalcPreco->ThrowException());
    EXPECT_TRUE(f.netCalcPreco->Connected());

    // The stored formula, untouched: Clean.
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR");
    // A read-only box means the text changes through the buttons rather than by typing into it.
    EXPECT_TRUE(f.edtFormCalcPreco->ReadOnly());
    EXPECT_EQ(f.edtFormCalcPreco->MaxLength(), 255);
    EXPECT_GT(f.edtFormCalcPreco->Font().Size, f.btpCustoProd->Font().Size);
    // Nothing has been edited yet, so there is nothing to store or to undo.
    EXPECT_FALSE(CanConfirm(f));
    EXPECT_FALSE(CanCancel(f));
    for (vcl::TSpeedButton* b : {&f.sbtIncluir, &f.sbtAlterar, &f.sbtExcluir, &f.sbtProcurar, &f.sbtVerificar}) {
      EXPECT_FALSE(b->Enabled()) << b->Name();
    }
    EXPECT_FALSE(f.sbtImprimir.Enabled());
    EXPECT_FALSE(f.sbtImprimir.Visible());
    EXPECT_TRUE(f.sbtAjuda.Enabled());
    EXPECT_TRUE(f.sbtFechar.Enabled());
    EXPECT_FALSE(f.mnuOperacao.Visible());
    EXPECT_FALSE(f.mnuManutencao.Visible());

    EXPECT_EQ(f.grbItemsComp->Caption(), "Itens de Composição");
    EXPECT_TRUE(f.scrItemsComp->VertScrollOnly());
    EXPECT_EQ(f.btpCustoProd->Caption(), "Custo do Produto");
    EXPECT_EQ(f.btpCustoProd->Hint(), "PC");
    EXPECT_TRUE(f.btpCustoProd->Font().Bold);
    // Items in the server's order (by code); the others hidden with their design captions.
    ASSERT_EQ(f.ItemButtons().size(), 15u);
    // The added item's code is 004 and the product has no 003; the buttons still fill without a
    // gap, so Embalagem lands on Button3.
    const std::vector<std::pair<std::string, std::string>> items = {
        {"Mão de Obra", "MO"}, {"Frete", "FR"}, {"Embalagem", "EM"}};
    for (std::size_t i = 0; i < 15; ++i) {
      const vcl::TButton& b = *f.ItemButtons()[i];
      EXPECT_EQ(b.Name(), "Button" + std::to_string(i + 1));
      EXPECT_EQ(b.Parent(), f.scrItemsComp);
      EXPECT_FALSE(b.ShowHint());
      EXPECT_EQ(b.Visible(), i < 3) << b.Name();
      if (i < 3) {
        EXPECT_EQ(b.Caption(), items[i].first);
        EXPECT_EQ(b.Hint(), items[i].second);
        EXPECT_GT(b.Top(), f.btpCustoProd->Top());
      } else {
        // Button4 to Button15 keep their own names as captions, which shows that filling stopped
        // at the third item.
        EXPECT_EQ(b.Caption(), b.Name());
      }
    }

    // The keypad in rows from the top; Apagar two keys wide.
    const std::vector<std::vector<std::string>> rows = {
        {"(", ")", "&Apagar"}, {"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ",", "+"}};
    std::vector<std::vector<std::string>> shown;
    // Rows are rebuilt from positions: a control whose Top differs from the previous one opens a
    // new row. Starting at -1 makes "(" open the first row, and ")" joins it because it has the
    // same Top. This relies on ChildControls listing the keys row by row; a mixed order would
    // split a row in two.
    int top = -1;
    for (vcl::TControl* c : f.grbBotoes->ChildControls()) {
      if (c->Top() != top) shown.emplace_back();
      top = c->Top();
      shown.back().push_back(c->Caption());
    }
    EXPECT_EQ(shown, rows);
    // From the left edge of 7 to the right edge of 8, so the width includes the gap between the
    // two keys.
    EXPECT_EQ(f.btnApagar->Width(), f.btpOito->Left() + f.btpOito->Width() - f.btpSete->Left());
    EXPECT_EQ(f.btpVirgula->Left(), f.btpNove->Left()) << "an empty place after 0";
    EXPECT_FALSE(f.btnApagar->IconName().empty());

    // The keyboard reaches every button, in reading order after the box.
    std::vector<std::string> order;
    user.Focus(*f.edtFormCalcPreco);
    // The count is the box, the product cost, three item buttons and eighteen keys: 1 + 1 + 3 + 18
    // = 23. Each name is noted before Tab moves on, so the first entry is the box itself. Hidden
    // item buttons must not appear; another visible item would lengthen the round by one.
    for (int i = 0; i < 23; ++i) {
      order.push_back(user.FocusedControl()->Name());
      user.Tab();
    }
    EXPECT_EQ(order, (std::vector<std::string>{
                         "edtFormCalcPreco", "btpCustoProd", "Button1", "Button2", "Button3", "btpParentEsq",
                         "btpParentDir", "btnApagar", "btpSete", "btpOito", "btpNove", "btpDivisao", "btpQuatro",
                         "btpCinco", "btpSeis", "btpMultiplicacao", "btpUm", "btpDois", "btpTres", "btpSubtracao",
                         "btpZero", "btpVirgula", "btpAdicao"}));
    // The 23rd Tab wraps round to the box, which shows that no further control is in the round.
    EXPECT_EQ(user.FocusedControl(), f.edtFormCalcPreco);
  });
  EXPECT_FALSE(user.BusyVisible());
  // The busy sign must have been shown at least once and be gone by now, so this pair fails both
  // when it is missing and when it stays up.
  EXPECT_GE(user.BusyShownCount(), 1);
}

TEST_F(FormulaTest, FromOpeningToClosingTheTextIsTheStoredOneUntilConfirmed) {
  Edit(3, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR");
    EXPECT_EQ(user.FocusedControl(), f.btpCustoProd) << "the keyboard starts on the product cost";
    Compose(f, "*2");
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR*2");
    EXPECT_TRUE(CanConfirm(f));
    EXPECT_TRUE(CanCancel(f));

    // A refused formula's message closes over the editor: the edits stay.
    Compose(f, "+");
    // The expected message is registered before the click, because the click itself raises it. The
    // text now ends in an operator, "PC+MO+FR*2+", which makes it invalid.
    user.ExpectMessage(TMsgDlgType::mtError, "Fórmula inválida.");
    user.Click(f.sbtConfirmar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR*2+");
    EXPECT_TRUE(CanConfirm(f));
    EXPECT_EQ(StoredFormula("0000000004", "001"), "PC+MO+FR");

    // Cancel drops both edits at once, "*2" and the refused "+", and returns to the stored text.
    user.Click(f.sbtCancelar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR");
    EXPECT_FALSE(CanConfirm(f));
    EXPECT_FALSE(CanCancel(f));

    Compose(f, "*1,5");
    // Forgets the refusal above, so that the empty list checked next speaks for this confirm
    // alone.
    user.ClearMessages();
    user.Click(f.sbtConfirmar);
    EXPECT_TRUE(user.Messages().empty());
    EXPECT_EQ(StoredFormula("0000000004", "001"), "PC+MO+FR*1,5");
    // The formula is kept on each item's row, so one confirm has to write it to both 001 and 002.
    EXPECT_EQ(StoredFormula("0000000004", "002"), "PC+MO+FR*1,5");
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR*1,5");
    EXPECT_FALSE(CanConfirm(f));
    EXPECT_FALSE(user.BusyVisible());
    // Cancel now brings back what was stored.
    Compose(f, "+1");
    user.Click(f.sbtCancelar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR*1,5");
    user.Click(f.sbtFechar);
  });
  TfrmCompPrecoProd& form = Composition();
  // Closing resets the unit's globals, so neither the product code nor a pointer to the destroyed
  // form is left for the next opening.
  EXPECT_EQ(Cli_ped05909::stCdProduto, "");
  EXPECT_EQ(Cli_ped05909::frmFormCalcPreco, nullptr);
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC+MO+FR*1,5");
}

TEST_F(FormulaTest, ClosingWithoutStoringStillReloadsTheCompositionAndItsProduct) {
  Edit(6, [&](TfrmFormCalcPreco& f) {
    EXPECT_EQ(f.cdsItemFormPreco.RecordCount(), 2);
    // What another user stored meanwhile shows once the editor closes.
    *Db() << "UPDATE FORMPRECOPCIO SET VRPEFORMPREC = 7 WHERE CDPRODUTO = '0000000007' AND CDITFORPRECO = '001'";
    // This edit is left unconfirmed. Closing drops it without a question: the formula shown
    // afterwards has no "+1" and no message was raised.
    Compose(f, "+1");
  });
  TfrmCompPrecoProd& form = Composition();
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000007");
  // The 7 was written straight to the database, so it can only appear here if closing reloaded the
  // items.
  EXPECT_EQ(form.cdsItensVRPEFORMPREC->AsFloat(), 7.0);
  EXPECT_EQ(form.dbeDsFrmCalcPrec->Text(), "PC+MO+FR");
  EXPECT_TRUE(form.Active());
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(FormulaTest, AProductWithoutAFormulaStartsEmptyAndTheFactorComesBackFromTheServer) {
  *Db() << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = NULL WHERE CDPRODUTO = '0000000002'";
  TfrmCompPrecoProd& form = Composition();
  // The server writes the factor back; it lands in the composition screen's unit state.
  Cli_ped05906::stCdFatPreco = "001 ";
  Edit(1, [&](TfrmFormCalcPreco& f) {
    // The code was set with a trailing blank and is read without it, which is how the test sees
    // that the server's value replaced the one set above.
    EXPECT_EQ(Cli_ped05906::stCdFatPreco, "001");
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "");
    Compose(f, "PC");
    // A NULL formula reads as empty text, and that empty text is also what Cancel goes back to.
    user.Click(f.sbtCancelar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "");
  });
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000002");
}

TEST_F(FormulaTest, AServerFailureOnConfirmKeepsTheText) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    Compose(f, "-1");
    // A refused confirm shows the error and leaves the text, to be confirmed again.
    const auto refused = [&](const char* message) {
      user.ExpectMessage(TMsgDlgType::mtError, message);
      user.Click(f.sbtConfirmar);
      EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO+FR-1");
      EXPECT_TRUE(CanConfirm(f));
      EXPECT_FALSE(user.BusyVisible());
    };
    // The formula's items changed under the editor: the server's own check refuses it.
    *Db() << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
             "NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000001', '001', '003', 2, 901)";
    // The text names MO and FR but not the item 003 just inserted, so the formula no longer uses
    // all of the product's items.
    refused("Todos os itens de composição devem ser utilizados na fórmula.");

    server_->Stop();
    refused("A conexão com o servidor de aplicação foi perdida.");
    server_->Start();
    // The port is read again after the restart and before the new login, since the server may not
    // come back on the same one.
    port_ = server_->Port();
    Session(Login{});
    // The editor closes even though the composition screen's reload meets its lost connection.
    user.ExpectMessage(TMsgDlgType::mtError, "A conexão com o servidor de aplicação foi perdida.");
  });
  EXPECT_EQ(Cli_ped05909::frmFormCalcPreco, nullptr);
  // Neither refused confirm may have changed the stored text.
  EXPECT_EQ(StoredFormula("0000000001", "001"), "PC+MO+FR");
}

// Twenty items: more than the fifteen buttons of the design, each gets one.
class TwentyItemsTest : public FormulaTest {
 protected:
  // Codes 007 to 024 make eighteen items; with the MO and FR of the standard fixture the product
  // has twenty.
  void BuildFixture(const std::string& path) override {
    BuildFixtureDatabase(path);
    auto db = appserver::OpenDatabase(appserver::ParseDbUrl(path));
    for (int i = 7; i <= 24; ++i) {
      // Pads to three digits: 7 gives "007" and 24 gives "024".
      const std::string code = (i < 10 ? "00" : "0") + std::to_string(i);
      // Runs from "AX" for 7 to "RX" for 24, so the codes differ from each other and, ending in X,
      // from MO and FR.
      const std::string sg = std::string(1, static_cast<char>('A' + i - 7)) + "X";
      const std::string name = "Item " + code;
      // These values are named variables because soci::use binds by reference; they must live
      // until the statement has run at the end of its line.
      const int seq = 900 + i;
      *db << "INSERT INTO ITFORPRECO (CDITFORPRECO, NMITFORPRECO, SGITFORPRECO) VALUES (:c, :n, :s)",
          soci::use(code), soci::use(name), soci::use(sg);
      *db << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, VRPEFORMPREC, "
             "DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) VALUES ('0001', '0000000001', '001', :c, 1, 'PC+MO+FR', :s)",
          soci::use(code), soci::use(seq);
    }
  }
};

TEST_F(TwentyItemsTest, EveryItemGetsAButtonInTheScrollingColumn) {
  Edit(0, [&](TfrmFormCalcPreco& f) {
    ASSERT_EQ(f.ItemButtons().size(), 20u);
    const vcl::TButton& last = *f.ItemButtons().back();
    EXPECT_EQ(last.Name(), "Button20");
    EXPECT_TRUE(last.Visible());
    EXPECT_EQ(last.Parent(), f.scrItemsComp);
    EXPECT_EQ(last.Caption(), "Item 024");
    // Index 14 is the fifteenth button, the last one of the design, so the added buttons continue
    // below it.
    EXPECT_GT(last.Top(), f.ItemButtons()[14]->Top());
    EXPECT_GT(last.Top() + last.Height(), f.grbItemsComp->Height()) << "below the column: it scrolls";

    // Each click erases one character, so three clicks take off "R", "F" and "+".
    user.Click(*f.btnApagar);
    user.Click(*f.btnApagar);
    user.Click(*f.btnApagar);
    EXPECT_EQ(f.edtFormCalcPreco->Text(), "PC+MO");
    std::string formula = "PC+MO";
    for (vcl::TButton* b : f.ItemButtons()) {
      // MO is still in the text. FR was erased and so is added again like the others, giving
      // nineteen additions of three characters: 5 + 57 = 62, well within the box's limit of 255.
      if (b->Hint() == "MO") continue;
      formula += "+" + b->Hint();
      Compose(f, "+");
      user.Click(*b);
    }
    EXPECT_EQ(f.edtFormCalcPreco->Text(), formula);
    user.Click(f.sbtConfirmar);
    // Reading it back from the last item's row shows that the confirm reached the added items too.
    EXPECT_EQ(StoredFormula("0000000001", "024"), formula);
  });
}

}  // namespace
}  // namespace screen_testing
