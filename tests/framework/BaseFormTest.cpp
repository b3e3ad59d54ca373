/*
 * Drives the framework's base forms without a display: the maintenance screen with its grid and
 * tool bar, the routine dialog and the simple dialog. Small forms derived from them record what
 * their handlers saw, and report their destruction through a bool that the test owns, so it can be
 * read after the form is gone. Gestures run inside vcl::Dispatch, and a form closed there is
 * destroyed once the gesture ends; after a ShowModal called outside it, the tests run
 * ProcessReleases themselves. Answers to message boxes, searches and modal dialogs are given to
 * the backend before the gesture that needs them.
 */
#include <gtest/gtest.h>

#include "FrameworkFixture.h"
#include "framework/TButtonFlat.h"
#include "framework/TfrmPadraoGrid.h"
#include "framework/TfrmPadraoSimples.h"
#include "framework/TfrmRotiGeral.h"
#include "platform/TClientDataSet.h"

namespace {

using vcl::TDataSetState;
using vcl::TFieldType;
using vcl::TMsgDlgType;

// A screen as the suite writes one: its own data set and a handler that replaces the base one.
class TfrmTeste : public frm::TfrmPadraoGrid {
 public:
  // The flag behind the pointer must outlive the form, since the destructor writes to it. The
  // fields are only defined here; the data set is opened in FormCreate.
  explicit TfrmTeste(vcl::TComponent* owner, bool* destroyed) : frm::TfrmPadraoGrid(owner), destroyed_(destroyed) {
    cdsItens.SetName("cdsItens");
    cdsItens.AddField("CDITEM", TFieldType::String, 3);
    cdsItens.AddField("VRITEM", TFieldType::Float);
    // The base tool bar and grid work on the data set behind this source, so this link is what
    // makes cdsItens the maintained one.
    dtsPadrao.SetDataSet(&cdsItens);
    lblCodTela.SetCaption("PED00001");
  }
  ~TfrmTeste() override { *destroyed_ = true; }

  // CreateDataSet opens an empty in-memory set from the fields the constructor defined, so those
  // must be added before this runs.
  void FormCreate(vcl::TObject& Sender) override {
    frm::TfrmPadraoGrid::FormCreate(Sender);
    cdsItens.CreateDataSet();
  }
  // The state is noted before the base handler posts the record; afterwards it would read dsBrowse
  // whatever had been going on.
  void sbtConfirmarClick(vcl::TObject& Sender) override {
    confirmed_state = cdsItens.State();
    frm::TfrmPadraoGrid::sbtConfirmarClick(Sender);
  }
  void FormClose(vcl::TObject& Sender, vcl::TCloseAction& Action) override {
    frm::TfrmPadraoGrid::FormClose(Sender, Action);
    closed = true;
  }

  vcl::TClientDataSet cdsItens;
  TDataSetState confirmed_state = TDataSetState::dsInactive;
  bool closed = false;

 private:
  bool* destroyed_;
};

class BaseFormTest : public framework_test::HeadlessTest {
 protected:
  void SetUp() override {
    framework_test::HeadlessTest::SetUp();
    // The application owns the form, so the pointer is for use only while destroyed is false.
    form = &vcl::Application().CreateForm<TfrmTeste>(&destroyed);
    form->Show();
  }
  void TearDown() override {
    // A test may already have closed the form, and then the pointer must not be touched. Otherwise
    // it is closed here inside a gesture, so that the release has happened before the check below.
    if (!destroyed) {
      vcl::Dispatch([this] { form->Close(); });
    }
    EXPECT_TRUE(destroyed);
    framework_test::HeadlessTest::TearDown();
  }
  void Click(vcl::TSpeedButton& b) { vcl::Dispatch([&b] { b.Click(); }); }
  // Leaves the data set browsing on the new record, ready for the next Add.
  void Add(const char* code, double value) {
    Click(form->sbtIncluir);
    form->cdsItens.FieldByName("CDITEM").SetAsString(code);
    form->cdsItens.FieldByName("VRITEM").SetAsFloat(value);
    Click(form->sbtConfirmar);
  }
  // Enabled state of insert, edit, delete, search, refresh, confirm, cancel and their menu entries.
  std::string Tools() {
    std::string s;
    for (vcl::TSpeedButton* b : {&form->sbtIncluir, &form->sbtAlterar, &form->sbtExcluir, &form->sbtProcurar,
                                 &form->sbtVerificar, &form->sbtConfirmar, &form->sbtCancelar}) {
      s += b->Enabled() ? '1' : '0';
      // Checked on each call, so a tool button and its menu entry cannot drift apart in any state
      // the tests pass through.
      EXPECT_EQ(form->MenuOf(*b)->Enabled(), b->Enabled()) << b->Name();
    }
    return s;
  }

  // Held by the fixture rather than the form, because it is read after the form has been
  // destroyed.
  bool destroyed = false;
  TfrmTeste* form = nullptr;
};

TEST_F(BaseFormTest, InsertConfirmEditCancelOnTheMaintainedDataSet) {
  auto& cds = form->cdsItens;
  // While browsing, the first five tools are on and confirm and cancel are off; during an insert
  // it is the reverse, "0000011".
  EXPECT_EQ(Tools(), "1111100");
  Click(form->sbtIncluir);
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  EXPECT_EQ(Tools(), "0000011");
  cds.FieldByName("CDITEM").SetAsString("001");
  cds.FieldByName("VRITEM").SetAsFloat(10);
  Click(form->sbtConfirmar);
  EXPECT_EQ(form->confirmed_state, TDataSetState::dsInsert);  // the screen's handler ran first
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(cds.RecordCount(), 1);
  // The posted record stays in the client data set's change log as one pending change.
  EXPECT_EQ(cds.ChangeCount(), 1);
  EXPECT_EQ(Tools(), "1111100");

  Add("002", 20);
  EXPECT_EQ(cds.RecordCount(), 2);
  EXPECT_EQ(cds.RecNo(), 2);  // insert appends

  Click(form->sbtAlterar);
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  cds.FieldByName("VRITEM").SetAsFloat(99);
  Click(form->sbtCancelar);
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  // Back to the 20 posted by Add; the 99 was only in the edit buffer.
  EXPECT_DOUBLE_EQ(cds.FieldByName("VRITEM").AsFloat(), 20);

  // Menu shortcuts run the same handlers.
  vcl::Dispatch([this] { form->KeyDownGesture(113, 0); });  // F2
  EXPECT_EQ(cds.State(), TDataSetState::dsInsert);
  vcl::Dispatch([this] { form->KeyDownGesture(120, 0); });  // F9
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
  // Still two records: F9 cancelled the insert that F2 began instead of posting it.
  EXPECT_EQ(cds.RecordCount(), 2);
  // The menu must not claim Ctrl+A or Ctrl+R.
  EXPECT_EQ(form->mnuPrincipal.FindShortCut(vcl::ShortCut('A', vcl::ssCtrl)), nullptr);
  EXPECT_EQ(form->mnuPrincipal.FindShortCut(vcl::ShortCut('R', vcl::ssCtrl)), nullptr);
}

TEST_F(BaseFormTest, ConfirmKeepsWhatIsBeingTypedInTheGrid) {
  form->dbgPadrao.AddColumn("CDITEM");
  form->dbgPadrao.AddColumn("VRITEM");
  vcl::Dispatch([this] { form->dbgPadrao.SetFocus(); });
  vcl::Dispatch([this] {
    // The first key typed on the empty grid starts an insert and opens the cell editor.
    for (char c : std::string("007")) form->dbgPadrao.KeyPress(c);
  });
  ASSERT_EQ(form->cdsItens.State(), TDataSetState::dsInsert);
  // The editor is still open, so "007" has not yet been taken from the cell. Confirm has to take
  // it over before posting, or the record would lose the code.
  ASSERT_TRUE(form->dbgPadrao.EditorMode());
  Click(form->sbtConfirmar);
  EXPECT_EQ(form->cdsItens.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(form->cdsItens.FieldByName("CDITEM").AsString(), "007");
}

TEST_F(BaseFormTest, DeleteAsksFirstAndNavigatorMoves) {
  Add("001", 1);
  Add("002", 2);
  Add("003", 3);
  Click(form->sbtPrimeiro);
  EXPECT_EQ(form->cdsItens.RecNo(), 1);
  Click(form->sbtProximo);
  EXPECT_EQ(form->cdsItens.RecNo(), 2);

  // 7 is the dialog's No and 6, used below, its Yes. The count stays at three after the first and
  // drops to two after the second.
  backend.ExpectMessage(TMsgDlgType::mtConfirmation, "Confirma exclusão?", 7);
  Click(form->sbtExcluir);
  EXPECT_EQ(form->cdsItens.RecordCount(), 3);
  backend.ExpectMessage(TMsgDlgType::mtConfirmation, "Confirma exclusão?", 6);
  Click(form->sbtExcluir);
  EXPECT_EQ(form->cdsItens.RecordCount(), 2);
  Click(form->sbtUltimo);
  // The middle record was the current one, so 001 and 003 remain and the last is 003.
  EXPECT_EQ(form->cdsItens.FieldByName("CDITEM").AsString(), "003");

  // Supplies the search's answer in advance; the button then moves to the record with code 001.
  backend.FindNext("CDITEM", "001");
  Click(form->sbtProcurar);
  EXPECT_EQ(form->cdsItens.RecNo(), 1);
}

TEST_F(BaseFormTest, ScreenButtonsGoBetweenCancelAndPrint) {
  auto& first = form->InsertToolButton<frm::TButtonFlat>("sbtCadAutomatico", "Cadastramento Automático");
  auto& second = form->InsertToolButton("sbtCalcPrec", "Calcular Preço");
  std::vector<std::string> names;
  int left = -1;
  for (const vcl::TSpeedButton* b : form->ToolButtons()) {
    names.push_back(b->Name());
    // Each button must lie to the right of the one before, so the list order checked below is also
    // the order on screen.
    EXPECT_GT(b->Left(), left);
    left = b->Left();
    EXPECT_EQ(b->Parent(), &form->panMenu);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"sbtIncluir", "sbtAlterar", "sbtExcluir", "sbtProcurar",
                                             "sbtVerificar", "sbtConfirmar", "sbtCancelar", "sbtCadAutomatico",
                                             "sbtCalcPrec", "sbtImprimir", "sbtAjuda", "sbtFechar"}));
  EXPECT_TRUE(first.Flat());
  EXPECT_EQ(second.Hint(), "Calcular Preço");
  EXPECT_EQ(form->sbtIncluir.Hint(), "Incluir");
  EXPECT_EQ(form->sbtFechar.Hint(), "Fechar");
}

TEST_F(BaseFormTest, CloseRunsTheScreensHandlerAndDestroysTheFormAfterTheGesture) {
  // Starts as true so that the false expected below can only come from the assignment inside the
  // gesture.
  bool destroyed_during_gesture = true;
  vcl::Dispatch([&] {
    form->sbtFechar.Click();
    destroyed_during_gesture = destroyed;
  });
  // The click handler is still running on the form at that point, so destroying it there would
  // pull the object from under its own code.
  EXPECT_FALSE(destroyed_during_gesture);
  EXPECT_TRUE(destroyed);
}

class TfrmRotina : public frm::TfrmRotiGeral {
 public:
  explicit TfrmRotina(vcl::TComponent* owner, bool* destroyed) : frm::TfrmRotiGeral(owner), destroyed_(destroyed) {
    lblCodTela.SetCaption("PED05907");
    SetHelpFile("Pedhelp.hlp");
    SetHelpContext(12201002);
  }
  ~TfrmRotina() override { *destroyed_ = true; }
  // Only counts and does not call the base, so the tests can tell how often the button or its key
  // got through.
  void sbtConfirmaClick(vcl::TObject&) override { ++confirmed; }
  int confirmed = 0;

 private:
  bool* destroyed_;
};

TEST_F(BaseFormTest, RoutineDialogConfirmsHelpsAndCloses) {
  bool routine_destroyed = false;
  auto& dialog = vcl::Application().CreateForm<TfrmRotina>(&routine_destroyed);
  EXPECT_EQ(dialog.sbtConfirma.Parent(), &dialog.panBotoes);
  EXPECT_EQ(dialog.panBotoes.Parent(), &dialog.panMenu);
  EXPECT_EQ(dialog.panHelp.Parent(), &dialog.panMenu);
  // Registered before ShowModal, because the callback has to act on the dialog while ShowModal is
  // still running.
  backend.OnModal("TfrmRotina", [this](vcl::TCustomForm& f) {
    auto& d = static_cast<TfrmRotina&>(f);
    vcl::Dispatch([&d] { d.sbtConfirma.Click(); });
    vcl::Dispatch([&d] { d.sbtAjuda.Click(); });
    EXPECT_EQ(backend.LastHelp(), (std::pair<std::string, int>{"Pedhelp.hlp", 12201002}));
    // The keyboard reaches the buttons, though the dialog has no menu to carry shortcuts.
    d.SetHelpContext(12201005);
    vcl::Dispatch([&d] { d.KeyDownGesture(vcl::VK_F1, 0); });
    EXPECT_EQ(backend.LastHelp(), (std::pair<std::string, int>{"Pedhelp.hlp", 12201005}));
    vcl::Dispatch([&d] { d.KeyDownGesture(vcl::VK_F1 + 7, 0); });  // F8
    // One from the click and one from F8.
    EXPECT_EQ(d.confirmed, 2);
    // Ctrl+Q closes the dialog, which ends the modal run.
    vcl::Dispatch([&d] { d.KeyDownGesture('Q', vcl::ssCtrl); });
  });
  dialog.ShowModal();
  vcl::Application().ProcessReleases();
  EXPECT_TRUE(routine_destroyed);
}

// Escape that nothing takes closes a routine dialog the way its Fechar does (a screen that
// replaces Fechar is asked too); the maintenance screen, not modal, stays.
TEST_F(BaseFormTest, EscapeClosesADialogAsItsFecharDoes) {
  class TfrmFecha : public TfrmRotina {
   public:
    using TfrmRotina::TfrmRotina;
    // Counts and then calls the base, which does the actual closing; without that call Escape
    // would leave the dialog open.
    void sbtFecharClick(vcl::TObject& Sender) override {
      ++fechar;
      TfrmRotina::sbtFecharClick(Sender);
    }
    int fechar = 0;
  };
  bool routine_destroyed = false;
  auto& dialog = vcl::Application().CreateForm<TfrmFecha>(&routine_destroyed);
  int fechar = 0;
  backend.OnModal("", [&](vcl::TCustomForm& f) {
    vcl::Dispatch([&f] { f.KeyDownGesture(vcl::VK_ESCAPE, 0); });
    // Copied out while the dialog exists, since its own counter is gone after ProcessReleases.
    fechar = static_cast<TfrmFecha&>(f).fechar;
  });
  EXPECT_EQ(dialog.ShowModal(), vcl::TModalResult::mrCancel);
  vcl::Application().ProcessReleases();
  EXPECT_EQ(fechar, 1);
  EXPECT_TRUE(routine_destroyed);

  // The same key on the screen that is not modal must leave it open; TearDown closes it later.
  vcl::Dispatch([this] { form->KeyDownGesture(vcl::VK_ESCAPE, 0); });
  EXPECT_FALSE(destroyed);
}

TEST_F(BaseFormTest, RoutineDialogButtonsHaveTheirKeys) {
  // Hides the fixture's flag of the same name on purpose of scope: this one follows the dialog,
  // while TearDown still reads the member for the main form.
  bool destroyed = false;
  auto& dialog = vcl::Application().CreateForm<TfrmRotina>(&destroyed);
  auto& field = dialog.Create<vcl::TEdit>("edtCampo");
  field.SetParent(&dialog.grbDadosRel);
  backend.OnModal("TfrmRotina", [&](vcl::TCustomForm& f) {
    auto& d = static_cast<TfrmRotina&>(f);
    vcl::Dispatch([&] { d.KeyDownGesture(vcl::VK_F1 + 7, 0); });  // F8, from inside a field
    EXPECT_EQ(d.confirmed, 1);
    d.sbtConfirma.SetEnabled(false);
    vcl::Dispatch([&] { d.KeyDownGesture(vcl::VK_F1 + 7, 0); });
    // The count stays at the 1 reached before the button was disabled.
    EXPECT_EQ(d.confirmed, 1) << "a disabled button does not take its key";
    vcl::Dispatch([&] { d.KeyDownGesture(vcl::VK_F1, 0); });
    EXPECT_EQ(backend.LastHelp(), (std::pair<std::string, int>{"Pedhelp.hlp", 12201002}));
    vcl::Dispatch([&] { d.KeyDownGesture('Q', vcl::ssCtrl); });
  });
  dialog.ShowModal();
  vcl::Application().ProcessReleases();
  EXPECT_TRUE(destroyed);
}

TEST_F(BaseFormTest, SimpleDialogHasTheToolBarWithoutAMaintainedDataSet) {
  auto& simple = vcl::Application().CreateForm<frm::TfrmPadraoSimples>();
  EXPECT_EQ(simple.mnuOperacao.Parent(), nullptr);
  EXPECT_EQ(simple.mnuManutencao.Items().size(), 7u);
  EXPECT_FALSE(simple.sbtConfirmar.Enabled());
  // Calls the handler directly, so it runs whatever the button's state is. With no data set behind
  // the form it must return quietly.
  vcl::Dispatch([&simple] { simple.sbtIncluirClick(simple); });  // nothing to act on: no error
  EXPECT_TRUE(backend.Messages().empty());
  // The dialog is released when this gesture ends, so the reference must not be used after it.
  vcl::Dispatch([&simple] { simple.sbtFechar.Click(); });
}

}  // namespace
