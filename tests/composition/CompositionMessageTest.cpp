// How the composition screen tells of what went wrong: a first activation that fails reaches
// whoever launched the screen.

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
    EXPECT_STREQ(e.what(), "Falha interna do servidor ao executar GetTiposCusto.");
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

}  // namespace
}  // namespace screen_testing
