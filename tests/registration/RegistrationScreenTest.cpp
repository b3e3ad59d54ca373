// The registration screen's fields: where the keyboard goes, the product range checks, the
// searches and what each requires, the item code and the formula mode.

#include "tests/registration/RegistrationFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

TEST_F(RegistrationTest, OpensOnTheFactorAndTabsThroughTheFields) {
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    EXPECT_EQ(s.Caption(), "Cadastramento Automático");
    EXPECT_EQ(s.lblCodTela.Caption(), "PED05907");
    EXPECT_EQ(s.HelpFile(), "Pedhelp.hlp");
    EXPECT_EQ(s.HelpContext(), 12201002);
    EXPECT_EQ(Name(user.FocusedControl()), "medCdFatAjuste");
    std::vector<std::string> order;
    for (int i = 0; i < 5; ++i) {
      user.Tab();
      order.push_back(Name(user.FocusedControl()));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"medProdIni", "medProdFin", "medCdComp",
                                               "nedPercentual", "edtDsFrmCalcPrec"}));

    // The factor takes four characters; the product fields carry the product-code mask, the
    // item code three digits.
    user.SetText(*s.medCdFatAjuste, "ABCDE");
    EXPECT_EQ(s.medCdFatAjuste->Text(), "ABCD");
    user.SetText(*s.medCdFatAjuste, "");
    user.SetText(*s.medProdIni, "1010002");
    EXPECT_EQ(s.medProdIni->EditText(), "10.10.002");
    EXPECT_EQ(s.medProdIni->Text(), "1010002");
    user.SetText(*s.medCdComp, "1x23");
    EXPECT_EQ(s.medCdComp->Text(), "123");
    EXPECT_EQ(s.edtNmprodini->Text(), "Porca 000002") << "set when the field was left";
    for (vcl::TEdit* name : {s.edtNmFatAjuste, s.edtNmprodini, s.edtNmPRofin, s.edtNmComp}) {
      EXPECT_FALSE(name->Enabled()) << name->Name();
    }
    EXPECT_FALSE(s.panAnima->Visible());
    // A user must not be able to run into a check by merely looking around: no message so far.
    user.SetText(*s.medCdComp, "");
  }));
  EXPECT_TRUE(user.Messages().empty());
  EXPECT_EQ(Cli_ped05907::frmCadPercentual, nullptr);
}

TEST_F(RegistrationTest, TheProductLookUpRunsTheTextOfEachDialect) {
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    using dtmDBGeral::TDialect;
    const std::string nvl =
        "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD = "
        "NVL(:P_CDARVPROD, CDARVPROD)) AND (CDNVPRODUTO = :P_CDNVPRODUTO) AND (CDPRODUTO = "
        "CDPRODUTO) ORDER BY CDARVPROD";
    EXPECT_EQ(s.qryPesqProduto.SQLFor(TDialect::SQLite), nvl);
    EXPECT_EQ(s.qryPesqProduto.SQLFor(TDialect::Oracle), nvl);
    EXPECT_EQ(s.qryPesqProduto.SQLFor(TDialect::MSSQL),
              "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO WHERE (CDARVPROD "
              "= ISNULL(:P_CDARVPROD, CDARVPROD)) AND (CDNVPRODUTO = :P_CDNVPRODUTO) AND "
              "(CDPRODUTO = CDPRODUTO) ORDER BY CDARVPROD");
    EXPECT_EQ(s.qryPesqProduto.SQLFor(TDialect::Firebird),
              "SELECT CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO FROM PRODUTO, "
              "PARAM(:P_CDARVPROD) P_CDARVPROD WHERE (CDARVPROD = NVLSTR(P_CDARVPROD.PARAM, "
              "CDARVPROD)) AND (CDNVPRODUTO = :P_CDNVPRODUTO) AND (CDPRODUTO = CDPRODUTO) ORDER "
              "BY CDARVPROD");
    // The level comes from the mask: three levels, so only the products of the third.
    user.SetText(*s.medCdFatAjuste, "VAR");
    user.CancelNextPick();
    user.Click(*s.btpProdini);
    EXPECT_EQ(s.qryPesqProduto.ParamByName("P_CDNVPRODUTO").AsString(), "3");
    EXPECT_TRUE(s.qryPesqProduto.ParamByName("P_CDARVPROD").IsNull());
  }));
}

TEST_F(RegistrationTest, ProductFieldsCheckTheirOrderAndTheirCodes) {
  const std::string order = "Produto inicial deve ser menor ao igual ao produto final.";
  struct Case {
    std::string name;
    std::string first, last;  // the field left is the one typed last: `leave`
    bool leave_first;
    std::string message;       // "" for none
    std::string focus;         // where the focus is after leaving (and, but for the
                               // framework's own messages, as the message shows)
    std::string first_name, last_name;
  };
  const Case cases[] = {
      {"empty first left", "", "", true, "", "medProdFin", "", ""},
      {"first after last, first left", "1010005", "1010003", true, order, "medProdIni", "", ""},
      {"first after last, last left", "1010005", "1010003", false, order, "medProdFin", "", ""},
      {"equal codes", "1010003", "1010003", false, "", "medCdComp", "", "Arruela 000003"},
      {"first no product has", "1010999", "", true, "", "medProdFin", "", ""},
      {"last no product has", "", "1010999", false, "Produto não cadastrado.", "medProdFin", "", ""},
      // The order test passes (the shorter text first); the framework's check then speaks.
      {"first the start of the last", "101", "1010003", true, "Código incompleto.", "medProdIni", "",
       ""},
      {"a code of another level", "10", "", true, "Código deve ser do último nível.", "medProdIni",
       "", ""},
  };
  TfrmCompPrecoProd& form = Composition();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.ClearMessages();
    ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
      vcl::TMaskEdit& left = c.leave_first ? *s.medProdIni : *s.medProdFin;
      vcl::TMaskEdit& other = c.leave_first ? *s.medProdFin : *s.medProdIni;
      vcl::Dispatch([&] { other.SetText(c.leave_first ? c.last : c.first); });
      if (!c.message.empty()) user.ExpectMessage(TMsgDlgType::mtError, c.message);
      user.SetText(left, c.leave_first ? c.first : c.last);
      user.Tab();
      EXPECT_EQ(Name(user.FocusedControl()), c.focus);
      if (!c.message.empty() && !c.message.starts_with("Código")) {
        EXPECT_EQ(user.Messages().back().active_control, c.focus);
      }
      EXPECT_EQ(s.edtNmPRofin->Text(), c.last_name);
      if (c.leave_first) {
        EXPECT_EQ(s.edtNmprodini->Text(), c.first_name);
      }
    }));
  }
}

TEST_F(RegistrationTest, SearchesAskForWhatTheyNeedFirst) {
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    // Product and formula searches need the factor, the item search both products.
    for (frm::TBtnPesquisa* search : {s.btpProdini, s.btpProdfin, s.BtnPesquisa2}) {
      SCOPED_TRACE(search->Name());
      user.Focus(*s.nedPercentual);
      user.ExpectMessage(TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
      user.Click(*search);
      EXPECT_EQ(Name(user.FocusedControl()), "medCdFatAjuste");
    }
    user.SetText(*s.medCdFatAjuste, "VAR");
    user.ExpectMessage(TMsgDlgType::mtError, "Produto inicial deve ser informado.");
    user.Click(*s.BtnPesquisa1);
    EXPECT_EQ(Name(user.FocusedControl()), "medProdIni");
    EXPECT_TRUE(user.Backend().Picks().empty()) << "no list is shown";

    // Picks fill code and name; the product searches then put the focus into their field.
    user.PickNextWhere("CDARVPROD", "1010002");
    user.Click(*s.btpProdini);
    EXPECT_EQ(s.medProdIni->Text(), "1010002");
    EXPECT_EQ(s.edtNmprodini->Text(), "Porca 000002");
    EXPECT_EQ(Name(user.FocusedControl()), "medProdIni");
    ASSERT_EQ(user.Backend().Picks().size(), 1u);
    EXPECT_EQ(user.Backend().Picks()[0].RowCount, 30);
    EXPECT_EQ(user.Backend().Picks()[0].FieldNames,
              (std::vector<std::string>{"CDARVPROD", "NMPRODUTO"}));

    user.ExpectMessage(TMsgDlgType::mtError, "Produto final deve ser informado.");
    user.Click(*s.BtnPesquisa1);
    EXPECT_EQ(Name(user.FocusedControl()), "medProdFin");
    user.SetText(*s.medProdFin, "1020005");
    user.PickNextWhere("CDITFORPRECO", "005");
    user.Click(*s.BtnPesquisa1);
    EXPECT_EQ(s.medCdComp->Text(), "005");
    EXPECT_EQ(s.edtNmComp->Text(), "Margem de Lucro");
    EXPECT_EQ(user.Backend().Picks().back().RowCount, 6);
    user.SetText(*s.nedPercentual, "2,5");

    // A formula picked: item code, name and percentage emptied, the item fields closed.
    user.PickNextWhere("DSFORMCALCPRECO", "PC+IM-DC");
    user.Click(*s.BtnPesquisa2);
    EXPECT_EQ(user.Backend().Picks().back().FieldNames,
              (std::vector<std::string>{"NMPRODUTO", "DSFORMCALCPRECO"}));
    EXPECT_EQ(s.edtDsFrmCalcPrec->Text(), "PC+IM-DC");
    EXPECT_EQ(Cli_ped05907::stProduto, "0000000021");
    for (vcl::TCustomEdit* emptied : {static_cast<vcl::TCustomEdit*>(s.medCdComp),
                                      static_cast<vcl::TCustomEdit*>(s.edtNmComp),
                                      static_cast<vcl::TCustomEdit*>(s.nedPercentual)}) {
      EXPECT_EQ(emptied->Text(), "") << emptied->Name();
    }
    EXPECT_FALSE(s.medCdComp->Enabled());
    EXPECT_FALSE(s.BtnPesquisa1->Enabled());
    EXPECT_FALSE(s.nedPercentual->Enabled());

    // The box takes no typing; backspace removes the formula whole and opens the item fields.
    user.Type(*s.edtDsFrmCalcPrec, "X");
    EXPECT_EQ(s.edtDsFrmCalcPrec->Text(), "PC+IM-DC");
    user.Key(vcl::VK_BACK);
    EXPECT_EQ(s.edtDsFrmCalcPrec->Text(), "");
    EXPECT_TRUE(s.medCdComp->Enabled());
    EXPECT_TRUE(s.BtnPesquisa1->Enabled());
    EXPECT_TRUE(s.nedPercentual->Enabled());
    EXPECT_EQ(s.medCdComp->Text(), "");
  }));
}

TEST_F(RegistrationTest, TheItemCodeIsBroughtToWidthAndLookedUp) {
  TfrmCompPrecoProd& form = Composition();
  ASSERT_TRUE(Register(form, [&](TfrmCadPercentual& s) {
    user.SetText(*s.medCdComp, "3");
    user.Tab();
    EXPECT_EQ(s.medCdComp->Text(), "003");
    EXPECT_EQ(s.edtNmComp->Text(), "Impostos");
    EXPECT_EQ(Name(user.FocusedControl()), "nedPercentual");

    user.ExpectMessage(TMsgDlgType::mtError, "Composição não cadastrada.");
    user.SetText(*s.medCdComp, "99");
    user.Tab();
    EXPECT_EQ(s.medCdComp->Text(), "099");
    EXPECT_EQ(s.edtNmComp->Text(), "");
    EXPECT_EQ(Name(user.FocusedControl()), "medCdComp");

    // Empty, the field is left without a word; so is the percentage, whatever it holds.
    user.SetText(*s.medCdComp, "");
    user.Tab();
    user.SetText(*s.nedPercentual, "0");
    user.Tab();
    EXPECT_EQ(Name(user.FocusedControl()), "edtDsFrmCalcPrec");
  }));
  EXPECT_EQ(user.Messages().size(), 1u);
}

}  // namespace
}  // namespace screen_testing
