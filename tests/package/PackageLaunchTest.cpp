// The module's entry and its units' lifetime, with the composition screen it opens: IniProc's
// launch argument, a first activation or a creation that fails reaching the launcher, and the
// units emptied by finalisation and initialisation in the package's order.

#include "calculation/Cli_ped05908.h"
#include "error_report/Cli_ped05910.h"
#include "formula/Cli_ped05909.h"
#include "package/Pkg_ped05906.h"
#include "registration/Cli_ped05907.h"
#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;
using vcl::Variant;

const char* const kFatorNi = "Fator de Ajuste deve ser informado.";

TEST_F(CompositionTest, LaunchArgumentNeitherNullNorArrayFailsBeforeAnyWindow) {
  const Variant cases[] = {Variant("0000000001"), Variant(7), Variant(), vcl::VarArrayOf({}),
                           vcl::VarArrayOf({Variant(vcl::Null)})};
  for (const Variant& argument : cases) {
    SCOPED_TRACE(argument.TypeName());
    EXPECT_THROW(Pkg_ped05906::IniProc(argument), vcl::EConvertError);
    EXPECT_EQ(Cli_ped05906::frmCompPrecoProd, nullptr);
    EXPECT_FALSE(Cli_ped05906::boStCriado);
    EXPECT_TRUE(vcl::Application().Forms().empty());
    EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);
  }
  EXPECT_EQ(user.BusyShownCount(), 0);
}

TEST_F(CompositionTest, UnreachableServerAtCreationReachesTheCallerWithNoWindowLeft) {
  server_->Stop();

  EXPECT_THROW(Pkg_ped05906::IniProc(Variant(vcl::Null)), vcl::ESocketError);

  EXPECT_EQ(Cli_ped05906::frmCompPrecoProd, nullptr);
  EXPECT_FALSE(Cli_ped05906::boStCriado);
  EXPECT_TRUE(vcl::Application().Forms().empty());
  EXPECT_GE(user.BusyShownCount(), 1);
  EXPECT_FALSE(user.BusyVisible());
  EXPECT_EQ(vcl::Screen().Cursor(), vcl::TCursor::crDefault);

  // Once the server is back the next launch works.
  server_->Start();
  port_ = server_->Port();
  Session(Login{});
  TfrmCompPrecoProd& form = Launch();
  EXPECT_EQ(user.FocusedControl(), form.medCdFilial);
}

TEST_F(CompositionTest, UnloadDestroysTheOpenWindowAndEmptiesEveryUnit) {
  user.ExpectMessage(TMsgDlgType::mtError, kFatorNi);
  TfrmCompPrecoProd& form = Launch(vcl::VarArrayOf({Variant("0000000001")}));
  Load(form);
  ASSERT_EQ(Cli_ped05906::stCdFatPreco, "001");
  Cli_ped05907::stProduto = "0000000001";
  Cli_ped05907::stCdFatPr = "002";
  Cli_ped05908::stCdFilial = "0001";
  Cli_ped05908::oleDados = Variant("dados");
  Cli_ped05909::stCdProduto = "0000000001";
  Cli_ped05910::oleErro = Variant("falhas");

  Pkg_ped05906::Finalize();
  EXPECT_TRUE(vcl::Application().Forms().empty());
  EXPECT_EQ(Cli_ped05906::frmCompPrecoProd, nullptr);
  EXPECT_FALSE(Cli_ped05906::boStCriado);
  EXPECT_EQ(Cli_ped05906::stListaProd, "");
  EXPECT_EQ(Cli_ped05906::stCdFatPreco, "");
  EXPECT_EQ(Cli_ped05907::stProduto, "");
  EXPECT_EQ(Cli_ped05907::stCdFatPr, "");
  EXPECT_EQ(Cli_ped05908::stCdFilial, "");
  EXPECT_TRUE(Cli_ped05908::oleDados.IsEmpty());
  EXPECT_EQ(Cli_ped05909::stCdProduto, "");
  EXPECT_TRUE(Cli_ped05910::oleErro.IsEmpty());

  // Initialisation empties stProduto but leaves the registration's factor code alone: it is kept
  // from one opening of that screen to the next.
  Cli_ped05907::stProduto = "0000000001";
  Cli_ped05907::stCdFatPr = "003";
  Pkg_ped05906::Initialize();
  EXPECT_EQ(Cli_ped05907::stProduto, "");
  EXPECT_EQ(Cli_ped05907::stCdFatPr, "003");
}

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

}  // namespace
}  // namespace screen_testing
