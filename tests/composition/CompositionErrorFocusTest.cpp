// Where the focus is at the moment an item's error box shows: the code column gets it first, so
// the user reads the message with the cursor already on what to correct. (The checks run by a
// focus move are tested with the filter.)

#include "tests/composition/CompositionFixture.h"

namespace screen_testing {
namespace {

// Passes everything on to the driver's backend and notes the focus each message box meets.
class FocusAtMessage : public vcl::IBackend {
 public:
  explicit FocusAtMessage(vcl::IBackend& inner) : inner_(inner) {
    vcl::Application().SetBackend(this);
  }
  ~FocusAtMessage() override { vcl::Application().SetBackend(&inner_); }
  FocusAtMessage(const FocusAtMessage&) = delete;
  FocusAtMessage& operator=(const FocusAtMessage&) = delete;

  struct Seen {
    vcl::TWinControl* control = nullptr;
    const vcl::TField* grid_field = nullptr;
  };
  std::vector<Seen> seen;

  void ControlCreated(vcl::TControl& c) override { inner_.ControlCreated(c); }
  void ControlDestroyed(vcl::TControl& c) override { inner_.ControlDestroyed(c); }
  void PropertyChanged(vcl::TControl& c, vcl::TProp p) override { inner_.PropertyChanged(c, p); }
  void MenuChanged(vcl::TMenuItem& i) override { inner_.MenuChanged(i); }
  void ShowForm(vcl::TCustomForm& f) override { inner_.ShowForm(f); }
  void HideForm(vcl::TCustomForm& f) override { inner_.HideForm(f); }
  vcl::TModalResult RunModal(vcl::TCustomForm& f) override { return inner_.RunModal(f); }
  void FocusChanged(vcl::TCustomForm& f, vcl::TWinControl* c) override { inner_.FocusChanged(f, c); }
  void Repaint(vcl::TControl& c) override { inner_.Repaint(c); }
  int MessageBox(const vcl::TMessageBoxRequest& r) override {
    Seen s;
    if (TfrmCompPrecoProd* form = Cli_ped05906::frmCompPrecoProd) {
      s.control = form->ActiveControl();
      s.grid_field = form->dbgItens->SelectedField();
    }
    seen.push_back(s);
    return inner_.MessageBox(r);
  }
  std::optional<std::vector<int>> PickList(const vcl::TPickListRequest& r) override {
    return inner_.PickList(r);
  }
  std::optional<vcl::TFindAnswer> Find(const vcl::TFindRequest& r) override { return inner_.Find(r); }
  void ShowBusy(int kind) override { inner_.ShowBusy(kind); }
  void HideBusy() override { inner_.HideBusy(); }
  void CursorChanged(vcl::TCursor c) override { inner_.CursorChanged(c); }
  void ShowHelp(const std::string& file, int topic) override { inner_.ShowHelp(file, topic); }

 private:
  vcl::IBackend& inner_;
};

TEST_F(CompositionTest, AnItemsErrorShowsWithTheCodeColumnFocused) {
  struct Case {
    std::string code, message;
  };
  // Confirmed from the percentage column; "" passes the confirm's check and fails the post's.
  const Case cases[] = {{"", "Código deve ser informado."},
                        {"1", "Código já cadastrado."},
                        {"9", "Código não cadastrado."}};
  TfrmCompPrecoProd& form = Launch();
  Load(form);
  user.Focus(*form.dbgItens);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    user.Click(form.sbtIncluir);
    user.SelectCell(*form.dbgItens, form.cdsItens.RecNo() - 1, kPercentual);
    user.TypeInCell(*form.dbgItens, "3");
    form.cdsItensCDITFORPRECO->SetAsString(c.code);
    FocusAtMessage focus(user.Backend());
    user.ExpectMessage(vcl::TMsgDlgType::mtError, c.message);
    user.Click(form.sbtConfirmar);
    ASSERT_EQ(focus.seen.size(), 1u);
    EXPECT_EQ(focus.seen[0].control, form.dbgItens);
    EXPECT_EQ(focus.seen[0].grid_field, form.cdsItensCDITFORPRECO);
    EXPECT_EQ(form.cdsItens.State(), vcl::TDataSetState::dsInsert);
    user.Click(form.sbtCancelar);
  }
}

}  // namespace
}  // namespace screen_testing
