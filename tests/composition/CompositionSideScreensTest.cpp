// What the composition screen gives the screens it opens (the real ones are opened with the
// module, in tests/package): the openers' arguments, the state the others read and write back,
// and the reload it runs for them.

#include "composition/shared/CompositionState.h"
#include "tests/composition/CompositionFixture.h"
#include "tests/composition/FakeOpeners.h"

namespace screen_testing {
namespace {

TEST_F(CompositionTest, CommandsCallTheOpenersWithWhatTheScreenShows) {
  TfrmCompPrecoProd& form = Launch();
  user.Select(*form.cbbTipoCust, 1);
  Load(form);
  Product(form, 3);
  user.Focus(*form.dbgItens);
  user.Click(*form.sbtCalcPrec);
  user.ShortCut('R', vcl::ssCtrl);
  user.Click(*form.sbtCadAutomatico);
  user.ShortCut('A', vcl::ssCtrl);
  user.Click(*form.sbtFormCalcPrec);
  user.ShortCut(vcl::VK_F1 + 6, 0);
  EXPECT_EQ(OpenedScreens(),
            (std::vector<std::string>{"CriaCalcPrecProd 0001 02 Null", "CriaCalcPrecProd 0001 02 Null",
                                      "criaCadAutomatico", "criaCadAutomatico",
                                      "CriaCalcPreco 0000000004", "CriaCalcPreco 0000000004"}));
}

// What a server call writes into the state lent to it lands in the composition unit: the factor
// always, the cost type in the open window; the branch box is read, never written.
TEST_F(CompositionTest, TheStateLentToAServerCallComesBackWhenTheCallReturns) {
  using Cli_ped05906::CompositionState;
  EXPECT_EQ(Cli_ped05906::CallWithComposition([](CompositionState& state) {
              EXPECT_FALSE(state.open);
              state.fator = "009";
              return vcl::Variant(1);
            }),
            vcl::Variant(1));
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "009");

  TfrmCompPrecoProd& form = Launch();
  Load(form);
  const auto written = [](CompositionState& state) {
    EXPECT_TRUE(state.open);
    EXPECT_EQ(state.filial, "0001");
    EXPECT_EQ(state.fator, "001");
    EXPECT_EQ(state.tipo_custo, "01");
    state.filial = "0002";
    state.fator = "002";
    state.tipo_custo = "03";
  };
  EXPECT_THROW(Cli_ped05906::CallWithComposition([&](CompositionState& state) -> vcl::Variant {
                 written(state);
                 throw vcl::ESocketError("Conexão perdida.");
               }),
               vcl::ESocketError);
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "001") << "a failed call writes nothing back";
  EXPECT_EQ(form.stCdTpCusto, "01");

  Cli_ped05906::CallWithComposition([&](CompositionState& state) {
    written(state);
    return vcl::Variant();
  });
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "002");
  EXPECT_EQ(form.stCdTpCusto, "03");
  EXPECT_EQ(form.medCdFilial->Text(), "0001");
  EXPECT_EQ(Cli_ped05906::ReadComposition().fator, "002");
}

TEST_F(CompositionTest, ReloadAfterAnotherScreenReturnsToTheProduct) {
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  Product(form, 3);
  // What a dialog stored meanwhile.
  *Db() << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
           "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) "
           "VALUES ('0001', '0000000004', '001', '004', 1.5, 'PC+MO+FR+EM', 900)";
  // The row was written through a separate database session, so the screen can learn of it only by
  // reloading. The count of 3 below includes it, and the current product must survive the reload.
  vcl::Dispatch([&] { form.RecarregaProdutos(); });
  EXPECT_EQ(form.cdsProdutoCDPRODUTO->AsString(), "0000000004");
  EXPECT_EQ(form.cdsItens.RecordCount(), 3);

  // A product no longer listed leaves the first one current.
  *Db() << "DELETE FROM CUSTOPRODUTO WHERE CDPRODUTO = '0000000004'";
  vcl::Dispatch([&] { form.RecarregaProdutos(); });
  // The 30 demo products less the one just deleted.
  EXPECT_EQ(form.cdsProduto.RecordCount(), 29);
  EXPECT_EQ(form.cdsProduto.RecNo(), 1);
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(CompositionTest, ListLaunchPresetsTheBranchsCostType) {
  struct Case {
    std::string branch, branch_name;
    int index;
    std::string code;
    int number;
  };
  // 0002 presets "Custo Médio", the second entry; 0003 has no preset: no selection.
  const Case cases[] = {{"0002", "Filial Centro", 1, "02", 2}, {"0003", "Filial Norte", -1, "", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    Login login;
    login.branch = c.branch;
    login.branch_name = c.branch_name;
    // The session must be in place before Launch, which takes the branch from it. The expected
    // error is announced beforehand too, because it comes up during the launch.
    Session(login);
    user.ExpectMessage(vcl::TMsgDlgType::mtError, "Fator de Ajuste deve ser informado.");
    TfrmCompPrecoProd& form = Launch(vcl::VarArrayOf({vcl::Variant("0000000001")}));
    // Three views of one selection that must agree: for 0002 index 1, code "02" and number 2; for
    // 0003 index -1, an empty code and number -1.
    EXPECT_EQ(form.cbbTipoCust->ItemIndex(), c.index);
    EXPECT_EQ(form.stCdTpCusto, c.code);
    // The number describes the preset selection, not the first entry chosen before it.
    EXPECT_EQ(Cli_ped05906::inTpCusto, c.number);
    // Closes this round's screen so that the next branch starts with a new launch.
    user.Click(form.sbtFechar);
  }
}

}  // namespace
}  // namespace screen_testing
