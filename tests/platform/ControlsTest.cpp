/*
 * Exercises the control library without a real window system: forms, controls, menus and datasets
 * are built in memory, a UserDriver plays the user, and the checks read the model, the events
 * fired and what the backend was told. Tests that need gestures declare the driver before their
 * forms, so it outlives them. Modal scripts and expected error messages are registered before the
 * call that opens the dialog or raises, because ShowModal comes back only once the dialog has
 * closed. Application() is shared by the whole program, so a test that swaps its backend puts the
 * earlier one back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Buttons.h"
#include "platform/DBCtrls.h"
#include "platform/DBGrids.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/StdCtrls.h"
#include "platform/TClientDataSet.h"
#include "platform/TDataSource.h"
#include "platform/testing/UserDriver.h"

using namespace vcl;
using vcl::testing::UserDriver;

namespace {

// Counts its own destruction, to see when an owner or the application destroys it.
struct Probe : TEdit {
  Probe(TComponent* owner, int* destroyed) : TEdit(owner), destroyed_(destroyed) {}
  ~Probe() override { ++*destroyed_; }
  // Points at a counter in the test, which must outlive the probe because the destructor writes
  // through it.
  int* destroyed_;
};

// The same counter for a form. It takes the owner first, so Application().CreateForm can supply
// itself as the owner and pass the counter on.
struct ProbeForm : TForm {
  ProbeForm(TComponent* owner, int* destroyed) : TForm(owner), destroyed_(destroyed) {}
  ~ProbeForm() override { ++*destroyed_; }
  int* destroyed_;
};

// Records every property change the renderer is told about.
struct RecordingBackend : HeadlessBackend {
  // Kept in the order of the calls and compared as pairs of control address and property, so one
  // equality checks the whole sequence, its order included.
  std::vector<std::pair<const TControl*, TProp>> changes;
  void PropertyChanged(TControl& c, TProp p) override { changes.emplace_back(&c, p); }
};

}  // namespace

// The form owns the panel and both edits, while the panel is merely the parent of the edits.
// Destroying the panel must therefore leave b alive, with no parent.
TEST(Components, OwnerDestroysWhatItOwnsAndChildrenLeaveTheirParent) {
  int destroyed = 0;
  {
    // The inner scope ends the form's life, so the counter can be read after the owner has
    // destroyed what it still owns.
    TForm form{nullptr};
    TPanel& panel = form.Create<TPanel>("panel");
    panel.SetParent(&form);
    Probe& a = form.Create<Probe>("a", &destroyed);
    a.SetParent(&panel);
    Probe& b = form.Create<Probe>("b", &destroyed);
    b.SetParent(&panel);
    EXPECT_EQ(form.FindComponent("A"), &a);  // names ignore case
    EXPECT_EQ(panel.ControlCount(), 2);
    form.DestroyComponent(a);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(panel.ControlCount(), 1);
    EXPECT_EQ(&panel.Controls(0), &b);
    EXPECT_EQ(form.FindComponent("a"), nullptr);
    // The panel goes before the edit it holds (destroyed last created first is the other way
    // round here): the edit must not point at it afterwards.
    form.DestroyComponent(panel);
    EXPECT_EQ(b.Parent(), nullptr);
  }
  // One came from DestroyComponent(a), the other from b going with the form. The panel is not a
  // Probe and does not count.
  EXPECT_EQ(destroyed, 2);
}

// Enabled and Visible report a control's own flag, whereas EffectiveEnabled and Showing also take
// in its parents. The edit sits two panels deep, so a check of the direct parent alone would miss
// the disabled outer panel.
TEST(Components, VisibleAndEnabledCountThroughEveryParent) {
  UserDriver driver;
  TForm form{nullptr};
  TPanel& outer = form.Create<TPanel>("outer");
  TPanel& inner = form.Create<TPanel>("inner");
  TEdit& edit = form.Create<TEdit>("edit");
  outer.SetParent(&form);
  inner.SetParent(&outer);
  edit.SetParent(&inner);
  form.Show();
  EXPECT_TRUE(edit.Showing());
  EXPECT_TRUE(edit.EffectiveEnabled());
  outer.SetEnabled(false);
  EXPECT_TRUE(edit.Enabled());
  EXPECT_FALSE(edit.EffectiveEnabled());
  outer.SetEnabled(true);
  inner.Hide();
  EXPECT_TRUE(edit.Visible());
  EXPECT_FALSE(edit.Showing());
}

TEST(Components, SettingAPropertyTellsTheRendererOnlyWhenItChanges) {
  RecordingBackend backend;
  // Turns what the backend reports as unexpected into a test failure, since no driver is there to
  // do it.
  backend.on_unexpected = [](const std::string& what) { ADD_FAILURE() << what; };
  // Remembered because the recording backend is a local: the application must not keep a pointer
  // to it after the test.
  IBackend* previous = Application().InstalledBackend();
  Application().SetBackend(&backend);
  {
    // Scoped so that the form is destroyed while the recording backend is still installed and
    // alive.
    TForm form{nullptr};
    TEdit& edit = form.Create<TEdit>("edit");
    edit.SetParent(&form);
    // Drops what creating and parenting the edit reported, leaving just the setters below.
    backend.changes.clear();
    edit.SetText("abc");
    edit.SetText("abc");
    edit.SetEnabled(false);
    // Four values change in one call, yet the renderer hears a single Geometry.
    edit.SetBounds(1, 2, 30, 20);
    edit.SetCaption("x");
    // Five calls, four entries: the second SetText("abc") changes nothing and so reports nothing.
    const std::vector<std::pair<const TControl*, TProp>> expected = {
        {&edit, TProp::Text}, {&edit, TProp::Enabled}, {&edit, TProp::Geometry}, {&edit, TProp::Caption}};
    EXPECT_EQ(backend.changes, expected);
  }
  Application().SetBackend(previous);
}

TEST(Edits, TypingHonoursReadOnlyAndMaxLengthAndFiresOnChange) {
  UserDriver driver;
  TForm form{nullptr};
  TEdit& edit = form.Create<TEdit>("edit");
  edit.SetParent(&form);
  form.Show();
  std::vector<std::string> changes;
  edit.OnChange = [&](TObject&) { changes.push_back(edit.Text()); };

  edit.SetMaxLength(4);
  // The driver types character by character, and each accepted one fires OnChange. The text has
  // five characters; the fifth, '1', finds the box full, so it is dropped without an event and
  // four entries remain.
  driver.Type(edit, "Ação1");
  EXPECT_EQ(edit.Text(), "Ação");  // four characters, not four bytes
  EXPECT_EQ(changes, (std::vector<std::string>{"A", "Aç", "Açã", "Ação"}));

  changes.clear();
  edit.SetText("xy");  // a programmatic change fires OnChange too
  EXPECT_EQ(changes, (std::vector<std::string>{"xy"}));

  // Replaces the whole text as the user would, so "xy" becomes "12" rather than being added to.
  driver.SetText(edit, "12");
  EXPECT_EQ(edit.Text(), "12");

  edit.SetReadOnly(true);
  changes.clear();
  driver.Type(edit, "9");
  // Key names no control; it goes to the one that has the focus. Backspace must leave a read-only
  // box as it is, just like a typed character.
  driver.Key(VK_BACK);
  EXPECT_EQ(edit.Text(), "12");
  EXPECT_TRUE(changes.empty());
}

TEST(Edits, KeyPressHandlerSeesKeysOfAReadOnlyBoxAndCanDiscardThem) {
  UserDriver driver;
  TForm form{nullptr};
  TEdit& edit = form.Create<TEdit>("edit");
  edit.SetParent(&form);
  form.Show();
  edit.SetText("PC+1");
  edit.SetReadOnly(true);
  // A read-only formula box empties as a whole on backspace.
  edit.OnKeyPress = [&](TObject&, char& key) {
    // Backspace reaches OnKeyPress as '\b'. Read-only stops the user's typing but not SetText, so
    // the handler can still empty the box.
    if (key == '\b') edit.SetText("");
    // The key is passed by reference, and zero tells the control to drop it.
    key = 0;
  };
  driver.Type(edit, "x");
  EXPECT_EQ(edit.Text(), "PC+1");
  driver.Key(VK_BACK);
  EXPECT_EQ(edit.Text(), "");
}

TEST(Edits, ShiftWithTheCaretKeysSelectsFromWhereTheSelectionBegan) {
  UserDriver driver;
  TForm form{nullptr};
  TEdit& edit = form.Create<TEdit>("edit");
  edit.SetParent(&form);
  form.Show();
  edit.SetText("PC+MO+FR");
  edit.SetReadOnly(true);  // the caret and the selection move in a read-only box too
  driver.Focus(edit);
  // Each row is a key and the selection expected after it, and it builds on the row before. The
  // anchor is 1, where Shift was first held: two Rights take the caret to 3 and give (1, 2), three
  // Lefts take it to 0 and give (0, 1), and End takes it to 8 and gives (1, 7).
  const struct {
    Word key;
    TShiftState shift;
    // The start is the lower end of the selection, whichever side of the anchor the caret is on.
    std::size_t start, length;
  } steps[] = {
      {VK_HOME, 0, 0, 0},       {VK_RIGHT, 0, 1, 0},      {VK_RIGHT, ssShift, 1, 1},
      {VK_RIGHT, ssShift, 1, 2}, {VK_LEFT, ssShift, 1, 1}, {VK_LEFT, ssShift, 1, 0},
      {VK_LEFT, ssShift, 0, 1},  // past the anchor: now backwards
      {VK_END, ssShift, 1, 7},   {VK_HOME, ssShift, 0, 1}, {VK_END, 0, 8, 0},
  };
  for (const auto& s : steps) {
    driver.Key(s.key, s.shift);
    // The key is printed on failure to tell which row of the table broke.
    EXPECT_EQ(edit.SelStart(), s.start) << s.key;
    EXPECT_EQ(edit.SelLength(), s.length) << s.key;
  }
  EXPECT_EQ(edit.Text(), "PC+MO+FR");
}

TEST(Edits, MaskedTypingFollowsTheMask) {
  UserDriver driver;
  TForm form{nullptr};
  TMaskEdit& med = form.Create<TMaskEdit>("med");
  med.SetParent(&form);
  form.Show();
  // Four alphanumeric slots, upper-cased by '>'. The "0" part keeps literal characters out of
  // Text, and the last part is the blank, a space here, that fills empty slots in EditText.
  med.SetEditMask(">aaaa;0; ");
  med.SetMaxLength(4);
  int changes = 0;
  med.OnChange = [&](TObject&) { ++changes; };

  driver.Type(med, "sp0-1x");  // '-' does not fit a slot; the fifth character finds no slot
  EXPECT_EQ(med.Text(), "SP01");
  EXPECT_EQ(med.EditText(), "SP01");
  // Six keys were typed, but the refused '-' and 'x' change nothing and fire nothing.
  EXPECT_EQ(changes, 4);

  driver.Key(VK_BACK);
  EXPECT_EQ(med.Text(), "SP0");

  // Text set by the user passes through the mask too, so it is upper-cased, and EditText pads the
  // two empty slots with blanks.
  driver.SetText(med, "ab");
  EXPECT_EQ(med.Text(), "AB");
  EXPECT_EQ(med.EditText(), "AB  ");

  TMaskEdit& code = form.Create<TMaskEdit>("code");
  code.SetParent(&form);
  // The dots are literals: typing skips over them, EditText shows them and Text leaves them out,
  // so seven digits fill seven slots.
  code.SetEditMask("99.99.999;0; ");
  driver.Type(code, "1020304");
  EXPECT_EQ(code.Text(), "1020304");
  EXPECT_EQ(code.EditText(), "10.20.304");
  // Four digits fill the first two groups, and the last three slots stay blank.
  code.SetText("1020");
  EXPECT_EQ(code.EditText(), "10.20.   ");
  driver.SetText(code, "");
  EXPECT_EQ(code.Text(), "");
}

TEST(Combos, SelectFiresOnChangeButSetItemIndexDoesNot) {
  UserDriver driver;
  TForm form{nullptr};
  TComboBox& cbb = form.Create<TComboBox>("cbb");
  cbb.SetParent(&form);
  cbb.SetStyle(TComboBoxStyle::csDropDownList);
  cbb.SetItems({"Custo Atual", "Custo Médio"});
  form.Show();
  int changes = 0;
  cbb.OnChange = [&](TObject&) { ++changes; };
  // Unlike SetText on an edit, choosing an entry from code is silent; it still updates Text.
  cbb.SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(cbb.Text(), "Custo Médio");
  driver.Select(cbb, "Custo Atual");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(cbb.ItemIndex(), 0);
  cbb.SetText("nenhum");  // not an entry of a drop-down list: nothing selected
  EXPECT_EQ(cbb.ItemIndex(), -1);
  EXPECT_EQ(cbb.Text(), "");
}

// Exclusion works among buttons with the same parent, here the group box, not the same owner.
TEST(Buttons, RadioButtonsUncheckTheirSiblingsAndClickWhenChecked) {
  UserDriver driver;
  TForm form{nullptr};
  TGroupBox& grp = form.Create<TGroupBox>("grp");
  grp.SetParent(&form);
  TRadioButton& a = form.Create<TRadioButton>("a");
  TRadioButton& b = form.Create<TRadioButton>("b");
  a.SetParent(&grp);
  b.SetParent(&grp);
  form.Show();
  int clicks_b = 0;
  b.OnClick = [&](TObject&) { ++clicks_b; };
  a.SetChecked(true);
  // A user's click does three things at once: it checks b, unchecks a and moves the focus to b.
  driver.Click(b);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
  EXPECT_EQ(clicks_b, 1);
  EXPECT_EQ(driver.FocusedControl(), &b);

  // The space bar checks the focused one, as a click does.
  driver.Focus(a);
  driver.KeyPress(' ');
  EXPECT_TRUE(a.Checked());
  EXPECT_FALSE(b.Checked());
}

// Dispatch runs one gesture and catches what it throws: true means it ran to its end, false that
// an exception stopped it. Abort stops it with no message.
TEST(Dispatcher, AbortIsSilentAndOtherErrorsAreShown) {
  UserDriver driver;
  EXPECT_FALSE(Dispatch([] { Abort(); }));
  EXPECT_TRUE(driver.Messages().empty());

  driver.ExpectMessage(TMsgDlgType::mtError, "Código não cadastrado.");
  driver.ExpectMessage(TMsgDlgType::mtError, "vector::at");
  driver.ExpectMessage(TMsgDlgType::mtError, "Erro desconhecido");
  EXPECT_FALSE(Dispatch([] { throw EDatabaseError("Código não cadastrado."); }));
  EXPECT_FALSE(Dispatch([] { throw std::out_of_range("vector::at"); }));
  // An int carries no text to show, so the message is the generic "Erro desconhecido".
  EXPECT_FALSE(Dispatch([] { throw 42; }));
  EXPECT_TRUE(Dispatch([] {}));
  // An assertion, because the next line indexes the list.
  ASSERT_EQ(driver.Messages().size(), 3u);
  EXPECT_EQ(driver.Messages()[0].buttons, mbOK);
}

TEST(Forms, ShowActivatesAndModalScriptsCloseWithAResult) {
  UserDriver driver;
  TForm opener{nullptr};
  opener.SetName("frmOpener");
  int activations = 0;
  opener.OnActivate = [&](TObject&) { ++activations; };
  opener.Show();
  EXPECT_TRUE(opener.Active());
  EXPECT_EQ(activations, 1);

  TForm dialog{nullptr};
  dialog.SetName("frmDialog");
  TButton& ok = dialog.Create<TButton>("btnOk");
  ok.SetParent(&dialog);
  ok.SetModalResult(TModalResult::mrOk);
  // The script runs inside ShowModal, while the dialog is up and the opener is inactive.
  driver.OnModal("frmDialog", [&](TCustomForm& f) {
    EXPECT_TRUE(f.Active());
    EXPECT_FALSE(opener.Active());
    // The button has no OnClick; its modal result alone closes the dialog and becomes what
    // ShowModal returns.
    driver.Click(ok);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrOk);
  EXPECT_FALSE(dialog.Visible());
  EXPECT_TRUE(opener.Active());
  EXPECT_EQ(activations, 2);  // the opener is activated again

  // A script that leaves the dialog open: closed with Cancel.
  driver.OnModal("TForm", [](TCustomForm&) {});
  // The dialog is shown a second time, and the mrOk of the first run must not carry over.
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrCancel);
}

TEST(Forms, ShowModalTellsWhenTheDialogIsUp) {
  UserDriver driver;
  TForm dialog{nullptr};
  std::vector<std::string> seen;
  dialog.OnShow = [&](TObject&) { seen.push_back("show"); };
  dialog.OnActivate = [&](TObject&) { seen.push_back("activate"); };
  driver.OnModal("", [&](TCustomForm&) { seen.push_back("user"); });
  // The callback runs after OnShow and OnActivate but before the user's script, hence "shown" in
  // third place.
  dialog.ShowModal([&] {
    EXPECT_TRUE(dialog.Visible());
    EXPECT_TRUE(dialog.Active());
    seen.push_back("shown");
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"show", "activate", "shown", "user"}));
}

// A long task on the user-interface thread hands the user the turn between its steps: what the
// user does then runs as gestures of its own, which may end the task.
TEST(Forms, ProcessMessagesLetsTheUserActDuringALongTask) {
  UserDriver driver;
  TForm form{nullptr};
  TButton& stop = form.Create<TButton>("btnStop");
  stop.SetParent(&form);
  bool stopped = false;
  stop.OnClick = [&](TObject&) { stopped = true; };
  form.Show();
  int turns = 0;
  // Runs inside ProcessMessages. On the third turn the click sets stopped, so the loop's condition
  // fails after step 3.
  driver.Backend().on_process_messages = [&] {
    if (++turns == 3) driver.Click(stop);
  };
  int steps = 0;
  EXPECT_TRUE(Dispatch([&] {
    // The limit of 10 ends the loop even if the click never arrives, so a failure shows up as a
    // wrong count and not as a hang.
    while (!stopped && steps < 10) {
      ++steps;
      Application().ProcessMessages();
    }
  }));
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(driver.Backend().ProcessMessagesCount(), 3);
  driver.Backend().on_process_messages = nullptr;
  Application().ProcessMessages();
  EXPECT_EQ(driver.Backend().ProcessMessagesCount(), 4) << "no script: nothing happens";
}

// The renderer follows the model's focus: with no window manager to bring it back, the model
// must name the opener's control once the dialog has gone.
TEST(Forms, AClosedDialogGivesTheFocusBackToItsOpenersControl) {
  UserDriver driver;
  TForm opener{nullptr};
  TEdit& first = opener.Create<TEdit>("edtFirst");
  TEdit& second = opener.Create<TEdit>("edtSecond");
  first.SetParent(&opener);
  second.SetParent(&opener);
  opener.Show();
  // The second edit and not the first, so that merely focusing the form's first control again
  // would fail the test.
  driver.Focus(second);

  TForm dialog{nullptr};
  TEdit& field = dialog.Create<TEdit>("edtField");
  field.SetParent(&dialog);
  // Looks at the last focus reported to the backend, not at the model's own record. The ASSERT
  // leaves just this lambda when it fails, so the calling test goes on.
  const auto focus_is = [&](TCustomForm& form, TWinControl& control) {
    const auto last = driver.Backend().LastFocus();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Form, &form);
    EXPECT_EQ(last->Control, &control);
  };
  driver.OnModal("", [&](TCustomForm& f) {
    focus_is(dialog, field);
    f.Close();
  });
  Dispatch([&] { dialog.ShowModal(); });
  EXPECT_TRUE(opener.Active());
  EXPECT_EQ(driver.FocusedControl(), &second);
  focus_is(opener, second);

  // Also when the opener's activation handler fails: the window is active all the same.
  opener.OnActivate = [](TObject&) { throw Exception("Falha na ativação."); };
  // The opener's handler throws when the dialog closes and the opener is activated again. The
  // error is shown, and the focus must still be reported.
  driver.ExpectMessage(TMsgDlgType::mtError, "Falha na ativação.");
  driver.OnModal("", [&](TCustomForm& f) { f.Close(); });
  Dispatch([&] { dialog.ShowModal(); });
  EXPECT_TRUE(opener.Active());
  focus_is(opener, second);
}

TEST(Forms, CloseQueryCanRefuseAndCloseActionsDecide) {
  UserDriver driver;
  TForm form{nullptr};
  bool can_close = false;
  TCloseAction action = TCloseAction::caHide;
  std::vector<std::string> seen;
  // The query comes first, and a refusal ends the close there: OnClose is not called, so seen
  // holds just "query".
  form.OnCloseQuery = [&](TObject&, bool& ok) {
    seen.push_back("query");
    ok = can_close;
  };
  form.OnClose = [&](TObject&, TCloseAction& a) {
    seen.push_back("close");
    a = action;
  };
  form.Show();
  form.Close();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(seen, (std::vector<std::string>{"query"}));
  can_close = true;
  // Now the query agrees and OnClose runs, but caNone keeps the form open all the same.
  action = TCloseAction::caNone;
  form.Close();
  EXPECT_TRUE(form.Visible());
  action = TCloseAction::caHide;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Active());

  // A modal dialog whose close is refused stays open on its modal result.
  TForm dialog{nullptr};
  bool allow = false;
  dialog.OnCloseQuery = [&](TObject&, bool& ok) { ok = allow; };
  // Setting a modal result tries to close at once. When the query refuses, the result goes back to
  // mrNone, so the script can set another one and close with mrYes.
  driver.OnModal("", [&](TCustomForm& f) {
    f.SetModalResult(TModalResult::mrOk);
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.ModalResult(), TModalResult::mrNone);
    allow = true;
    f.SetModalResult(TModalResult::mrYes);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrYes);
}

TEST(Forms, AFreedFormIsDestroyedOnlyAfterTheGesture) {
  UserDriver driver;
  int destroyed = 0;
  ProbeForm& form = Application().CreateForm<ProbeForm>(&destroyed);
  form.OnClose = [](TObject&, TCloseAction& a) { a = TCloseAction::caFree; };
  TButton& close = form.Create<TButton>("btnFechar");
  close.SetParent(&form);
  bool alive_after_close = false;
  // The button whose handler is running belongs to the form. Destroying the form inside Close
  // would take the button away beneath its own handler, so caFree waits until the click has
  // finished.
  close.OnClick = [&](TObject&) {
    form.Close();
    alive_after_close = destroyed == 0 && form.Name().empty();  // still usable here
  };
  form.Show();
  driver.Click(close);
  EXPECT_TRUE(alive_after_close);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Application().ActiveForm(), nullptr);

  // A modal dialog freed on close lives until its ShowModal has returned.
  int dialog_destroyed = 0;
  ProbeForm& dialog = Application().CreateForm<ProbeForm>(&dialog_destroyed);
  dialog.OnClose = [](TObject&, TCloseAction& a) { a = TCloseAction::caFree; };
  // The close sits in a Dispatch nested inside the one that runs ShowModal. The end of the inner
  // gesture must not destroy the dialog, as ShowModal is still using it.
  driver.OnModal("ProbeForm", [](TCustomForm& f) { Dispatch([&] { f.Close(); }); });
  // Starts at -1 so that a ShowModal that never returned cannot pass for a count of 0.
  int destroyed_when_returned = -1;
  Dispatch([&] {
    dialog.ShowModal();
    destroyed_when_returned = dialog_destroyed;
  });
  EXPECT_EQ(destroyed_when_returned, 0);
  EXPECT_EQ(dialog_destroyed, 1);
}

TEST(Forms, CreateFormDestroysAFormWhoseOnCreateRaises) {
  UserDriver driver;
  int destroyed = 0;
  // Sets OnCreate in its constructor, so the handler is in place when CreateForm fires the event
  // on the finished object.
  struct Failing : ProbeForm {
    Failing(TComponent* owner, int* d) : ProbeForm(owner, d) {
      OnCreate = [](TObject&) { throw ESocketError("Servidor indisponível"); };
    }
  };
  const int forms_before = Application().ComponentCount();
  // The exception reaches the caller of CreateForm, which gets no form back; the half-made one
  // must be destroyed and leave the application's component list.
  EXPECT_THROW(Application().CreateForm<Failing>(&destroyed), ESocketError);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(Application().ComponentCount(), forms_before);
}

TEST(Menus, ShortcutsOfTheFormMenuComeFirst) {
  UserDriver driver;
  TForm form{nullptr};
  TMainMenu& menu = form.Create<TMainMenu>("mnu");
  form.SetMenu(&menu);
  TMenuItem& manut = menu.Add("mnuManutencao", "&Manutenção");
  TMenuItem& cad = manut.Add("mnuCadAuto", "Ca&dastramento Automático");
  cad.SetShortCut(ShortCut('A', ssCtrl));
  TEdit& edit = form.Create<TEdit>("edit");
  edit.SetParent(&form);
  int clicks = 0;
  int edit_keys = 0;
  cad.OnClick = [&](TObject&) { ++clicks; };
  edit.OnKeyDown = [&](TObject&, Word&, TShiftState) { ++edit_keys; };
  form.Show();

  // The menu takes the key before the focused edit, whose OnKeyDown does not see it.
  driver.ShortCut('A', ssCtrl);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit_keys, 0);
  EXPECT_EQ(menu.FindShortCut(ShortCut('A', ssCtrl)), &cad);
  EXPECT_EQ(ShortCutToText(cad.ShortCut()), "Ctrl+A");

  cad.SetEnabled(false);  // a disabled entry has no shortcut: the key goes to the control
  driver.ShortCut('A', ssCtrl);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(edit_keys, 1);
  cad.SetEnabled(true);
  // The entry itself is visible and enabled, but a hidden parent menu takes its shortcut away as
  // well.
  manut.SetVisible(false);
  EXPECT_EQ(menu.FindShortCut(ShortCut('A', ssCtrl)), nullptr);
}

TEST(Forms, ReturnAndEscapeClickTheDefaultAndCancelButtons) {
  UserDriver driver;
  TForm dialog{nullptr};
  TEdit& edit = dialog.Create<TEdit>("edit");
  edit.SetParent(&dialog);
  TButton& ok = dialog.Create<TButton>("ok");
  ok.SetParent(&dialog);
  ok.SetDefault(true);
  ok.SetModalResult(TModalResult::mrOk);
  TButton& cancel = dialog.Create<TButton>("cancel");
  cancel.SetParent(&dialog);
  cancel.SetCancel(true);
  cancel.SetModalResult(TModalResult::mrCancel);
  driver.OnModal("", [&](TCustomForm&) {
    driver.Type(edit, "x");
    // The edit has the focus and does not use Return itself, so the key goes on to the default
    // button.
    driver.Key(VK_RETURN);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrOk);
  EXPECT_EQ(edit.Text(), "x");
  driver.OnModal("", [&](TCustomForm&) { driver.Key(VK_ESCAPE); });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrCancel);
  // Return presses the focused button rather than the default one; so does the space bar.
  driver.OnModal("", [&](TCustomForm&) {
    driver.Focus(cancel);
    driver.Key(VK_RETURN);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrCancel);
  driver.OnModal("", [&](TCustomForm&) {
    driver.Focus(ok);
    driver.Key(VK_SPACE);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrOk);
}

// A modal form without a cancel button closes on Escape once nothing on it takes the key: a grid
// with a row being typed cancels that first. A form shown without modality stays.
TEST(Forms, EscapeThatNothingTakesClosesAModalForm) {
  UserDriver driver;
  TClientDataSet cds;
  cds.AddField("CODIGO", TFieldType::String, 3);
  cds.CreateDataSet();
  TDataSource dts;
  dts.SetDataSet(&cds);
  TForm dialog{nullptr};
  TDBGrid& grid = dialog.Create<TDBGrid>("grid");
  grid.SetParent(&dialog);
  grid.SetDataSource(&dts);
  grid.AddColumn("CODIGO");
  bool open_after_first = false;
  driver.OnModal("", [&](TCustomForm& f) {
    // Typing in the empty grid starts a new row. The first Escape cancels it and returns the
    // dataset to browsing; the second finds nothing to cancel and closes the dialog.
    driver.TypeInCell(grid, "7");
    driver.Key(VK_ESCAPE);
    // Recorded inside the script because after ShowModal the dialog is closed either way.
    open_after_first = f.Visible() && cds.State() == TDataSetState::dsBrowse;
    driver.Key(VK_ESCAPE);
  });
  EXPECT_EQ(dialog.ShowModal(), TModalResult::mrCancel);
  EXPECT_TRUE(open_after_first) << "the first Escape cancels the row, the dialog stays";
  EXPECT_TRUE(cds.IsEmpty());

  // The same form shown without modality, where Escape has no modal result to give.
  dialog.Show();
  driver.Focus(grid);
  driver.Key(VK_ESCAPE);
  EXPECT_TRUE(dialog.Visible());
  dialog.Close();
  grid.SetDataSource(nullptr);
}

// F12 in a field clicks its attached search button; either side may go first.
TEST(Forms, TheSearchKeyClicksTheFieldsSearchButton) {
  UserDriver driver;
  TForm form{nullptr};
  TEdit& field = form.Create<TEdit>("field");
  field.SetParent(&form);
  TEdit& other = form.Create<TEdit>("other");
  other.SetParent(&form);
  int clicks = 0;
  // Held by a unique_ptr so the test can destroy the button before the form that owns it. The
  // button must then leave its owner, or the form would destroy it a second time.
  auto button = std::make_unique<TSpeedButton>(&form);
  button->SetParent(&form);
  button->SetHint("Pesquisar");
  button->OnClick = [&](TObject&) { ++clicks; };
  // Links both sides: the field knows its button, and the button names the key in KeyHint while
  // its own Hint stays unchanged.
  AttachSearch(&field, *button);
  EXPECT_EQ(field.SearchButton(), button.get());
  EXPECT_EQ(button->Hint(), "Pesquisar");
  EXPECT_EQ(button->KeyHint(), "F12");
  form.Show();

  driver.Focus(field);
  driver.Key(kSearchKey);
  driver.Key(kSearchKey, ssShift);  // only the key itself
  driver.Focus(other);
  driver.Key(kSearchKey);
  // Three presses, one click: Shift spoils the second, and the third goes to a field with no
  // button attached.
  EXPECT_EQ(clicks, 1);

  button->SetEnabled(false);
  driver.Focus(field);
  driver.Key(kSearchKey);
  EXPECT_EQ(clicks, 1) << "a disabled button does not run";

  AttachSearch(&other, *button);  // moved: the first field has none now
  EXPECT_EQ(field.SearchButton(), nullptr);
  button.reset();
  EXPECT_EQ(other.SearchButton(), nullptr) << "the button went: the field forgets it";
  driver.Focus(other);
  // Pressed on a field whose button is gone; a pointer left behind would be used here.
  driver.Key(kSearchKey);

  TSpeedButton kept(&form);
  {
    TEdit gone(&form);
    AttachSearch(&gone, kept);
  }
  EXPECT_EQ(kept.KeyHint(), "") << "the field went first: no key to name";
  AttachSearch(nullptr, kept);  // touches nothing of the field that went
  form.Close();
}

TEST(Canvas, RecordsOperationsWithTheirColours) {
  TRecordingCanvas canvas;
  canvas.Brush.Color = clInfoBk;
  canvas.FillRect({0, 0, 20, 18});
  canvas.Font.Color = clRed;
  canvas.TextOut(2, 2, "Ação");
  const TBitmap check{2, 1, {clOlive, clBlack}};
  canvas.Draw(1, 1, check, clOlive);
  // Three operations, one each from FillRect, TextOut and Draw. Each keeps the colours in force
  // when it was drawn.
  ASSERT_EQ(canvas.Ops().size(), 3u);
  EXPECT_EQ(canvas.Ops()[0].BrushColor, clInfoBk);
  // Finds the last text although a Draw came after it.
  EXPECT_EQ(canvas.LastText(), "Ação");
  EXPECT_EQ(canvas.LastTextOp()->FontColor, clRed);
  // The width goes by characters: four at 6 each make 24, while counting the six UTF-8 bytes would
  // make 36.
  EXPECT_EQ(canvas.TextWidth("Ação"), 24);
  EXPECT_EQ(canvas.Ops()[2].Transparent, clOlive);
  EXPECT_EQ(canvas.Ops()[2].Picture.Pixels, check.Pixels);
}

TEST(DataControls, FollowTheCurrentRecordAndWriteWhenTheFocusLeaves) {
  UserDriver driver;
  TClientDataSet cds;
  cds.AddField("CDPRODUTO", TFieldType::String, 10);
  cds.AddField("NMPRODUTO", TFieldType::String, 40);
  cds.CreateDataSet();
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{{"1", "Arroz"}, {"2", "Feijão"}}) {
    cds.Append();
    cds.FieldByName("CDPRODUTO").SetAsString(code);
    cds.FieldByName("NMPRODUTO").SetAsString(name);
    cds.Post();
  }
  // The loop leaves the last appended record current, so this goes back to "Arroz".
  cds.First();
  TDataSource dts;
  dts.SetDataSet(&cds);
  TForm form{nullptr};
  TDBEdit& dbe = form.Create<TDBEdit>("dbeNome");
  TDBText& dbt = form.Create<TDBText>("dbtNome");
  TEdit& other = form.Create<TEdit>("edtOutro");
  for (TControl* c : std::vector<TControl*>{&dbe, &dbt, &other}) c->SetParent(&form);
  dbe.SetDataSource(&dts);
  dbe.SetDataField("NMPRODUTO");
  dbt.SetDataSource(&dts);
  dbt.SetDataField("NMPRODUTO");
  form.Show();
  EXPECT_EQ(dbe.Text(), "Arroz");
  EXPECT_EQ(dbt.Caption(), "Arroz");
  // Moving the dataset is enough: both controls are refreshed through the data source.
  cds.Next();
  EXPECT_EQ(dbe.Text(), "Feijão");
  EXPECT_EQ(dbt.Caption(), "Feijão");

  // The first typed character puts the dataset into edit state, but the new text stays in the
  // control until the focus leaves.
  driver.Type(dbe, "!");
  EXPECT_EQ(cds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(cds.FieldByName("NMPRODUTO").AsString(), "Feijão");  // not written while typing
  // Leaving the control writes its text to the field; the record still has to be posted.
  driver.Focus(other);
  EXPECT_EQ(cds.FieldByName("NMPRODUTO").AsString(), "Feijão!");
  cds.Post();
  EXPECT_EQ(dbt.Caption(), "Feijão!");

  dbe.SetReadOnly(true);
  // The Post above returned the dataset to browsing, and typing into a read-only control must not
  // start an edit.
  driver.Type(dbe, "x");
  EXPECT_EQ(cds.State(), TDataSetState::dsBrowse);
}
