// Launching the composition screen, its first activation, closing it and its enabling rules.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;
using vcl::Variant;

// The load raises this error when the factor is empty. A list launch or a fixed branch starts the
// load during activation, so those tests script the message before calling Launch.
const char* const kFatorNi = "Fator de Ajuste deve ser informado.";

TEST_F(CompositionTest, NullLaunchOpensWithFreeBranchAndLoadsNothing) {
  TfrmCompPrecoProd& form = Launch();

  EXPECT_TRUE(Cli_ped05906::boStCriado);
  EXPECT_EQ(Cli_ped05906::stListaProd, "");
  EXPECT_EQ(form.Caption(), "Composição de Preço Opcional");
  EXPECT_EQ(form.lblCodTela.Caption(), "PED05906");
  EXPECT_EQ(form.WindowState(), vcl::TWindowState::wsNormal);
  EXPECT_TRUE(form.Active());
  EXPECT_EQ(form.medCdFilial->Text(), "0001");
  EXPECT_EQ(form.edtNmFilial->Text(), "Matriz");
  EXPECT_EQ(form.cbbTipoCust->Items(),
            (std::vector<std::string>{"Custo Atual", "Custo Médio", "Custo Anterior"}));
  // One default choice is seen in three forms: the list index counts from 0, inTpCusto from 1, and
  // stCdTpCusto is the two-digit code, so "Custo Atual" is 0, 1 and "01".
  EXPECT_EQ(form.cbbTipoCust->ItemIndex(), 0);
  EXPECT_EQ(Cli_ped05906::inTpCusto, 1);
  EXPECT_EQ(form.stCdTpCusto, "01");
  EXPECT_TRUE(form.medCdFilial->EffectiveEnabled());
  EXPECT_TRUE(form.btnPesqFilial->EffectiveEnabled());
  // With a free branch the activation stops at the filter and waits for the user, so neither
  // dataset is open below.
  EXPECT_EQ(user.FocusedControl(), form.medCdFilial);
  EXPECT_FALSE(form.cdsProduto.Active());
  EXPECT_FALSE(form.cdsItens.Active());
  // False once the first activation has run to its end. It stays true when a load started by the
  // activation is refused, as the list and fixed branch launches show.
  EXPECT_FALSE(form.boPrimeiraVez);
  EXPECT_TRUE(user.Messages().empty());
  EXPECT_FALSE(user.BusyVisible());
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);
}

TEST_F(CompositionTest, ArrayLaunchTakesElementZeroAndKeepsTheFactorUsable) {
  // Scripted before Launch because the refused load happens inside it.
  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  TfrmCompPrecoProd& form =
      Launch(vcl::VarArrayOf({Variant("0000000002,0000000004"), Variant("ignorado")}));

  // Run twice, after the refused load and after the successful one, because the two states are
  // reached by different paths. It covers each button together with its menu entry.
  const auto side_screens_closed = [&form] {
    EXPECT_FALSE(form.sbtCalcPrec->Enabled());
    EXPECT_FALSE(form.sbtCadAutomatico->Enabled());
    EXPECT_FALSE(form.mnuCalcPrec->Enabled());
    EXPECT_FALSE(form.mnuCadAuto->Enabled());
  };
  // The launch parameter is an array whose element 0 holds the product codes, joined by commas.
  // The second element must leave no trace.
  EXPECT_EQ(Cli_ped05906::stListaProd, "0000000002,0000000004");
  // Branch 0001 presets "Custo Atual"; the rest of the filter is locked.
  EXPECT_EQ(form.cbbTipoCust->Text(), "Custo Atual");
  EXPECT_EQ(form.stCdTpCusto, "01");
  EXPECT_FALSE(form.medCdFilial->EffectiveEnabled());
  EXPECT_FALSE(form.cbbTipoCust->EffectiveEnabled());
  EXPECT_FALSE(form.btnPesqFilial->EffectiveEnabled());
  // The load demands a factor: its line stays enabled, the focus waits there.
  EXPECT_TRUE(form.medCdFatAjuste->EffectiveEnabled());
  EXPECT_TRUE(form.btpPesqFatAjuste->EffectiveEnabled());
  EXPECT_TRUE(form.Label2->EffectiveEnabled());
  EXPECT_EQ(user.FocusedControl(), form.medCdFatAjuste);
  // The refused load leaves the first activation pending.
  EXPECT_TRUE(form.boPrimeiraVez);
  // The load stopped before its own Habilita: the side screens are closed all the same.
  side_screens_closed();

  Load(form);
  ASSERT_TRUE(form.cdsProduto.Active());
  // Two codes in the list give two products, and the first is 0000000002 rather than 0000000001,
  // so the list really narrows the load.
  EXPECT_EQ(form.cdsProduto.RecordCount(), 2);
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000002");
  EXPECT_EQ(form.cdsItens.RecordCount(), 2);
  // Habilita after the load keeps the factor line too; list launches open no side screen.
  EXPECT_TRUE(form.medCdFatAjuste->EffectiveEnabled());
  EXPECT_FALSE(form.cbbTipoCust->EffectiveEnabled());
  side_screens_closed();
}

TEST_F(CompositionTest, SecondLaunchBringsTheSameWindowBackWithoutReloading) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  // Product takes a row counted from 0 while RecNo counts from 1: row 2 is record 3. Leaving the
  // first record makes a reload visible, since it would lose the position.
  Product(form, 2);
  ASSERT_EQ(form.cdsProduto.RecNo(), 3);
  // Minimized so that the second launch has something to restore.
  form.SetWindowState(vcl::TWindowState::wsMinimized);

  // The new list is stored in stListaProd, but the open window keeps its 30 products and its
  // position. A reload for this list could not leave 30 records.
  TfrmCompPrecoProd& again = Launch(vcl::VarArrayOf({Variant("0000000009")}));

  EXPECT_EQ(&again, &form);
  EXPECT_EQ(vcl::Application().Forms().size(), 1u);
  EXPECT_EQ(form.WindowState(), vcl::TWindowState::wsNormal);
  EXPECT_EQ(Cli_ped05906::stListaProd, "0000000009");
  EXPECT_EQ(form.cdsProduto.RecordCount(), 30);
  EXPECT_EQ(form.cdsProduto.RecNo(), 3);
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(CompositionTest, CloseAndRelaunchBuildsANewWindowWithItsFirstActivation) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "001");
  // Set by hand so that the reset on closing can be seen.
  Cli_ped05906::stFormula = "PC+MO";

  // Closing removes the window from the application's forms and clears the global pointer, so the
  // form reference must not be used after this click.
  user.Click(form.sbtFechar);

  EXPECT_EQ(Cli_ped05906::frmCompPrecoProd, nullptr);
  EXPECT_FALSE(Cli_ped05906::boStCriado);
  EXPECT_EQ(Cli_ped05906::stFormula, "");
  EXPECT_TRUE(vcl::Application().Forms().empty());

  TfrmCompPrecoProd& fresh = Launch();
  // The factor code was "001" after the first load. A new window must not inherit it, or its empty
  // factor field would disagree with the stored code.
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "");
  EXPECT_EQ(fresh.medCdFatAjuste->Text(), "");
  // Three entries again: the new window fills its own cost list once.
  EXPECT_EQ(fresh.cbbTipoCust->Items().size(), 3u);
  EXPECT_EQ(user.FocusedControl(), fresh.medCdFilial);
  EXPECT_FALSE(fresh.cdsProduto.Active());
}

TEST_F(CompositionTest, FixedBranchStartsTheLoadAtOnceAndRepeatsAFailedFirstActivation) {
  Login login;
  login.fixed_branch = true;
  // The session has to be in place before Launch, because the activation decides from it whether
  // the branch is locked.
  Session(login);

  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  TfrmCompPrecoProd& form = Launch();
  EXPECT_FALSE(form.lblFilial->Enabled());
  EXPECT_FALSE(form.medCdFilial->Enabled());
  EXPECT_FALSE(form.btnPesqFilial->Enabled());
  // The branch is locked, so the focus goes to the factor, the one value the load still lacks.
  EXPECT_EQ(user.FocusedControl(), form.medCdFatAjuste);
  EXPECT_FALSE(form.cdsProduto.Active());
  EXPECT_TRUE(form.boPrimeiraVez);

  // The next activation (the user was in another window) runs the steps again.
  vcl::Application().SetActiveForm(nullptr);
  // The flag is still true, so the repeated activation runs the load again with an empty factor
  // and meets the same refusal.
  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  // Launching again activates the existing window, so the form reference stays valid through all
  // three activations.
  Launch();
  EXPECT_TRUE(form.boPrimeiraVez);

  // With a factor the first activation completes and loads the products.
  form.medCdFatAjuste->SetText("VAR");
  // Drops the two earlier refusals, so that the empty message list below speaks for the third
  // activation alone.
  user.ClearMessages();
  vcl::Application().SetActiveForm(nullptr);
  Launch();
  EXPECT_FALSE(form.boPrimeiraVez);
  ASSERT_TRUE(form.cdsProduto.Active());
  EXPECT_EQ(form.cdsProduto.RecordCount(), 30);
  EXPECT_TRUE(user.Messages().empty());
  // The fixed branch keeps the whole filter locked after the load.
  EXPECT_FALSE(form.medCdFatAjuste->EffectiveEnabled());
}

// ---- Habilita ---------------------------------------------------------------------------------

struct Enabled {
  // The tests fill these by position, so a new or moved field changes the meaning of every
  // initializer. The last one, filtro, stands for the branch, its search button and the cost type,
  // but not for the factor line.
  bool incluir, alterar, excluir, procurar, verificar, confirmar, cancelar, calc_prec, cad_auto,
      form_calc, filtro;
};

// Compares the whole command state in one call. Failures carry the control's name, and the checks
// go on after one, so a single run shows each command that differs.
void ExpectEnabled(TfrmCompPrecoProd& form, const Enabled& e) {
  struct Command {
    const vcl::TControl& button;
    const vcl::TMenuItem* menu;  // its entry, which copies the button
    bool enabled;
  };
  // The formula button has no menu entry, hence its null pointer and the guard in the loop.
  const Command commands[] = {
      {form.sbtIncluir, &form.mnuIncluir, e.incluir},
      {form.sbtAlterar, &form.mnuAlterar, e.alterar},
      {form.sbtExcluir, &form.mnuExcluir, e.excluir},
      {form.sbtProcurar, &form.mnuProcurar, e.procurar},
      {form.sbtVerificar, &form.mnuVerificar, e.verificar},
      {form.sbtConfirmar, &form.mnuConfirmar, e.confirmar},
      {form.sbtCancelar, &form.mnuCancelar, e.cancelar},
      {*form.sbtCalcPrec, form.mnuCalcPrec, e.calc_prec},
      {*form.sbtCadAutomatico, form.mnuCadAuto, e.cad_auto},
      {*form.sbtFormCalcPrec, nullptr, e.form_calc},
  };
  for (const Command& c : commands) {
    EXPECT_EQ(c.button.Enabled(), c.enabled) << c.button.Name();
    if (c.menu != nullptr) {
      EXPECT_EQ(c.menu->Enabled(), c.enabled) << c.menu->Name();
    }
  }
  // The factor field is left out because it does not follow the rest of the filter: a list launch
  // keeps it enabled. The tests concerned check it themselves.
  for (const vcl::TControl* c : std::initializer_list<const vcl::TControl*>{
           form.medCdFilial, form.cbbTipoCust, form.btnPesqFilial}) {
    EXPECT_EQ(c->Enabled(), e.filtro) << c->Name();
  }
  // Never enabled by this screen.
  EXPECT_FALSE(form.sbtImprimir.Enabled());
  EXPECT_FALSE(form.mnuListagem.Enabled());
}

TEST_F(CompositionTest, HabilitaFollowsProductsItemsEditingFocusListAndFixedBranch) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);  // P, I; the product grid has the focus (GP)
  {
    SCOPED_TRACE("P I GP");
    // Without the focus in the items grid, insert, edit, delete and verify stay off although the
    // product has items.
    ExpectEnabled(form, {false, false, false, true, false, false, false, true, true, true, true});
  }
  user.Focus(*form.dbgItens);
  {
    SCOPED_TRACE("P I GI");
    ExpectEnabled(form, {true, true, true, true, true, false, false, true, true, true, true});
  }
  user.Click(form.sbtIncluir);
  ASSERT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
  {
    SCOPED_TRACE("P I E GI");
    // While inserting, only confirm, cancel and the formula stay on. The filter locks too, so the
    // branch cannot change under a pending item.
    ExpectEnabled(form, {false, false, false, false, false, true, true, false, false, true, false});
    // The code column offers its search button only during the edit; cancelling takes it away
    // again.
    EXPECT_EQ(form.dbgItens->Columns(kCodigo).ButtonStyle(), vcl::TColumnButtonStyle::cbsEllipsis);
  }
  user.Click(form.sbtCancelar);
  EXPECT_EQ(form.dbgItens->Columns(kCodigo).ButtonStyle(), vcl::TColumnButtonStyle::cbsNone);
  // Product 26 has no items.
  Product(form, 25);
  user.Focus(*form.dbgItens);
  {
    SCOPED_TRACE("P GI, no items");
    // Without items there is nothing to edit, delete, search, verify or calculate by formula, so
    // insert remains beside the two side screens.
    ExpectEnabled(form, {true, false, false, false, false, false, false, true, true, false, true});
  }
}

TEST_F(CompositionTest, HabilitaWithAnEmptyProductList) {
  *Db() << "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0004', 'Filial Sem Produtos')";
  TfrmCompPrecoProd& form = Launch();
  // The short code has to find branch 0004, inserted above; an unknown branch would be refused and
  // the product dataset would not open.
  user.SetText(*form.medCdFilial, "4");
  Load(form);
  ASSERT_TRUE(form.cdsProduto.Active());
  EXPECT_TRUE(form.cdsProduto.IsEmpty());
  EXPECT_TRUE(form.cdsItens.IsEmpty());
  EXPECT_TRUE(user.GridRows(*form.dbgItens).empty());
  user.Focus(*form.dbgItens);
  // Even with the items grid focused, insert is off: a new item needs a product to belong to.
  ExpectEnabled(form, {false, false, false, false, false, false, false, true, true, false, true});
}

TEST_F(CompositionTest, HabilitaWithAProductListLaunch) {
  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  // Product 26 has no items, so this state joins a list launch with an empty items grid.
  TfrmCompPrecoProd& form = Launch(vcl::VarArrayOf({Variant("0000000026")}));
  Load(form);
  ASSERT_EQ(form.cdsProduto.RecordCount(), 1);
  EXPECT_TRUE(form.cdsItens.IsEmpty());
  user.Focus(*form.dbgItens);
  // L: no side screens; the filter stays locked but for the factor line.
  ExpectEnabled(form, {true, false, false, false, false, false, false, false, false, false, false});
  EXPECT_TRUE(form.medCdFatAjuste->Enabled());
}

TEST_F(CompositionTest, HabilitaWithAFixedBranch) {
  Login login;
  login.fixed_branch = true;
  Session(login);
  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  // The item commands match those of a free branch; only the filter, the last value, stays locked.
  ExpectEnabled(form, {true, true, true, true, true, false, false, true, true, true, false});
  // After the load a fixed branch locks the factor as well, unlike a list launch.
  EXPECT_FALSE(form.medCdFatAjuste->Enabled());
}

}  // namespace
}  // namespace screen_testing
