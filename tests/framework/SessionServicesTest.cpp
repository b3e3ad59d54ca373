/*
 * Checks the services that a logged-in session feeds: the values read from a session file, the
 * nested busy animation, and the two checks of product codes. These services are called without an
 * object and keep their state between calls, so the fixture resets the session after each test. A
 * test that expects an error box announces it on the headless backend first and then makes the
 * call, which ends in vcl::EAbort when the value is refused.
 */
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "framework/Consiste.h"
#include "framework/Lib00210.h"
#include "framework/Morvala.h"
#include "framework/Showavi.h"
#include "framework/Tabvalid.h"
#include "platform/Exceptions.h"
#include "platform/TDataSource.h"
#include "session/SessionFile.h"
#include "tests/session/SessionSample.h"

namespace {

class SessionServicesTest : public framework_test::HeadlessTest {
 protected:
  // The session goes first, while the base fixture is still up. This runs even when an assertion
  // has failed, so the next test does not start with this one's mask or operator.
  void TearDown() override {
    Morvala::Reset();
    framework_test::HeadlessTest::TearDown();
  }
};

TEST_F(SessionServicesTest, MorvalaFromTheSessionFileAndBack) {
  Morvala::LoadSessionFile(session_testing::SampleSession());
  EXPECT_EQ(Morvala::WebURL(), "10.0.0.5");
  EXPECT_EQ(Morvala::WebPort(), 4321);
  EXPECT_EQ(Morvala::MaxFrame(), 300u << 20);
  EXPECT_EQ(Morvala::Operador(), "admin");
  EXPECT_EQ(Morvala::OperatorPassword(), "Ab5cLl1pLl7sCj8d");
  EXPECT_EQ(Morvala::FiliProc(), "0001");
  EXPECT_EQ(Morvala::NomeFiliProc(), "Matriz");
  EXPECT_TRUE(Morvala::ModuFili());
  EXPECT_EQ(Morvala::DBPict(0), "99.99.999;0; ");
  // The mask 99.99.999 has three levels, split at the dots and 2, 2 and 3 digits wide; what
  // follows the first semicolon adds no level. Index 1 has no mask in the sample and throws
  // instead of giving an empty one.
  EXPECT_EQ(Morvala::DBPictObj(0).GetTtNiveis(), 3);
  EXPECT_EQ(Morvala::DBPictObj(0).LevelWidths(), (std::vector<int>{2, 2, 3}));
  EXPECT_THROW(Morvala::DBPict(1), vcl::EInvalidOperation);

  Morvala::Reset();
  EXPECT_EQ(Morvala::Operador(), "");
  EXPECT_EQ(Morvala::OperatorPassword(), "");
  EXPECT_FALSE(Morvala::ModuFili());
  // After a reset index 0 can still be asked for and reports zero levels.
  EXPECT_EQ(Morvala::DBPictObj(0).GetTtNiveis(), 0);
}

TEST_F(SessionServicesTest, BusyAnimationNestsAndTheGuardHidesItOnAnyWayOut) {
  // A depth count stands behind the animation: two activations show it once, the first
  // deactivation brings the count from 2 to 1 and leaves it up, the second hides it.
  Showavi::ActiveShowAvi(nullptr, 1);
  Showavi::ActiveShowAvi(nullptr, 1);
  EXPECT_TRUE(backend.BusyVisible());
  EXPECT_EQ(backend.BusyShownCount(), 1);
  Showavi::DeactiveShowAvi();
  EXPECT_TRUE(backend.BusyVisible());
  Showavi::DeactiveShowAvi();
  EXPECT_FALSE(backend.BusyVisible());
  Showavi::DeactiveShowAvi();  // unmatched: nothing
  // The count must stop at zero. At -1 the guard's activation below would only bring it back to 0.
  EXPECT_EQ(Showavi::BusyDepth(), 0);

  try {
    // The guard holds one activation and gives it back in its destructor, which runs while the
    // exception leaves the block, before the handler is entered.
    Showavi::TShowAviGuard guard(nullptr, 1);
    EXPECT_TRUE(backend.BusyVisible());
    throw vcl::EServerError("falhou");
  } catch (const vcl::EServerError&) {
  }
  EXPECT_FALSE(backend.BusyVisible());
  EXPECT_EQ(backend.LastBusyKind(), 1);
}

TEST_F(SessionServicesTest, ValidExChecksWholeLevelsOfTheProductMask) {
  Morvala::Session session;
  session.product_mask = "99.99.999;0; ";
  Morvala::SetSession(session);
  vcl::TDataSource source;
  // With widths 2, 2 and 3 a code may end after 2, 4 or 7 digits. "102" stops inside the second
  // level and is incomplete; "1020" fills it, which is enough for kAnyLevel but not for
  // kLastLevel. "10203" shows the order of the checks: under kLastLevel it is reported as
  // incomplete, not as being at the wrong level.
  const struct {
    const char* typed;
    int options;
    const char* stored;  // nullptr: refused with `error`
    const char* error;
  } cases[] = {
      {"1020304", Tabvalid::kLastLevel, "1020304", nullptr},
      {"10.20.304", Tabvalid::kLastLevel, "1020304", nullptr},
      {"1020", Tabvalid::kAnyLevel, "1020", nullptr},
      {"10", Tabvalid::kAnyLevel, "10", nullptr},
      {"1020", Tabvalid::kLastLevel, nullptr, "Código deve ser do último nível."},
      {"102", Tabvalid::kAnyLevel, nullptr, "Código incompleto."},
      {"10203", Tabvalid::kLastLevel, nullptr, "Código incompleto."},
      {"10A0304", Tabvalid::kLastLevel, nullptr, "Código inválido."},
      {"10203045", Tabvalid::kLastLevel, nullptr, "Código inválido."},
      {"1'0;--", Tabvalid::kLastLevel, nullptr, "Código inválido."},
  };
  for (const auto& c : cases) {
    std::string code = c.typed;
    if (c.stored != nullptr) {
      EXPECT_NO_THROW(Tabvalid::ValidEx(source, 0, code, c.options, "", true)) << c.typed;
      EXPECT_EQ(code, c.stored);
    } else {
      backend.ExpectMessage(vcl::TMsgDlgType::mtError, c.error, 1);
      EXPECT_THROW(Tabvalid::ValidEx(source, 0, code, c.options, "", true), vcl::EAbort) << c.typed;
      // ValidEx writes to its code argument only on success, where it leaves the bare digits;
      // after a refusal the typed text is still there.
      EXPECT_EQ(code, c.typed);
    }
  }
  // A single space counts as no code. The last argument decides whether that is accepted (false)
  // or refused with a message (true).
  std::string empty = " ";
  EXPECT_NO_THROW(Tabvalid::ValidEx(source, 0, empty, Tabvalid::kLastLevel, "", false));
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Código deve ser informado.", 1);
  EXPECT_THROW(Tabvalid::ValidEx(source, 0, empty, Tabvalid::kLastLevel, "", true), vcl::EAbort);
}

TEST_F(SessionServicesTest, ValidacaoProdutoNeedsABranchAndACheckedCode) {
  // The second argument is the typed text and the third the checked code. Both empty is accepted,
  // but typed text without a checked code is refused.
  EXPECT_NO_THROW(Lib00210::Validacao_Produto("0001", "10.20.304", "1020304"));
  EXPECT_NO_THROW(Lib00210::Validacao_Produto("0001", "", ""));
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Filial deve ser informada.", 1);
  EXPECT_THROW(Lib00210::Validacao_Produto(" ", "1020304", "1020304"), vcl::EAbort);
  backend.ExpectMessage(vcl::TMsgDlgType::mtError, "Código inválido.", 1);
  EXPECT_THROW(Lib00210::Validacao_Produto("0001", "1020304", ""), vcl::EAbort);
}

}  // namespace
