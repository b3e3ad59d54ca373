// How the composition screen tells of what went wrong: a refused field has the focus when its
// message shows.

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

using vcl::TMsgDlgType;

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
