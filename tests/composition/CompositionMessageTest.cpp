// How the composition screen tells of what went wrong: a first activation that fails reaches
// whoever launched the screen, and a refused field has the focus when its message shows.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

TEST_F(CompositionTest, AFailingFirstActivationReachesTheLauncherAndRunsAgainLater) {
  // The cost-type list cannot be read.
  *Db() << "ALTER TABLE TIPOCUSTO RENAME TO TIPOCUSTO_FORA";

  try {
    Pkg_ped05906::IniProc(vcl::Variant(vcl::Null));
    ADD_FAILURE() << "the launch reported no failure";
  } catch (const vcl::EServerError& e) {
    EXPECT_STREQ(e.what(), "Erro interno no servidor de aplicação.");
  }

  // The window is there and shown, its one-time work still to do.
  TfrmCompPrecoProd* form = Cli_ped05906::frmCompPrecoProd;
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(Cli_ped05906::boStCriado);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->boPrimeiraVez);
  EXPECT_TRUE(form->cbbTipoCust->Items().empty());
  EXPECT_TRUE(user.Messages().empty()) << "the launcher shows it, not the screen";
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);

  // Once the list can be read, the next activation does the whole work.
  *Db() << "ALTER TABLE TIPOCUSTO_FORA RENAME TO TIPOCUSTO";
  vcl::Application().SetActiveForm(nullptr);
  EXPECT_EQ(&Launch(), form);
  EXPECT_FALSE(form->boPrimeiraVez);
  EXPECT_EQ(form->cbbTipoCust->Items().size(), 3u);
  EXPECT_EQ(form->stCdTpCusto, "01");
  EXPECT_EQ(user.FocusedControl(), form->medCdFilial);
  EXPECT_TRUE(user.Messages().empty());
}

TEST_F(CompositionTest, AFilterMessageShowsWithTheFocusAlreadyInItsField) {
  using Form = TfrmCompPrecoProd;
  struct Case {
    std::string message;
    std::function<void(Form&)> leave;  // the user's last gesture, which the check refuses
    std::string field;
  };
  // Each check runs while the focus moves on (to the next field, or out of the filter).
  const Case cases[] = {
      {"Filial deve ser informada.",
       [&](Form& f) {
         user.SetText(*f.medCdFilial, "");
         user.Tab();
       },
       "medCdFilial"},
      {"Filial não cadastrada.",
       [&](Form& f) {
         user.SetText(*f.medCdFilial, "9");
         user.Focus(f.dbgPadrao);
       },
       "medCdFilial"},
      {"Fator de Ajuste não cadastrado.",
       [&](Form& f) {
         user.SetText(*f.medCdFatAjuste, "XYZ");
         user.Tab();
       },
       "medCdFatAjuste"},
      {"Fator de Ajuste deve ser informado.", [&](Form& f) { user.Focus(f.dbgPadrao); },
       "medCdFatAjuste"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Form& form = Launch();
    user.ExpectMessage(TMsgDlgType::mtError, c.message);
    c.leave(form);
    ASSERT_EQ(user.Messages().size(), 1u);
    EXPECT_EQ(user.Messages()[0].active_control, c.field);
    ASSERT_NE(user.FocusedControl(), nullptr);
    EXPECT_EQ(user.FocusedControl()->Name(), c.field);
    user.ClearMessages();
    user.Click(form.sbtFechar);
  }
}

}  // namespace
}  // namespace screen_testing
