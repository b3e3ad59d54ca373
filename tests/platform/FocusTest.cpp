/*
 * Moves the focus of a small form through a simulated user and checks, from a log written by the
 * controls' own handlers, which enter and exit handlers run, in what order, and where the focus
 * ends. SetUp nests the controls, puts the focus in edA1 and clears the log, so a test's log holds
 * only what its own moves cause. Tests then swap single handlers for ones that raise, call
 * SetFocus or open a dialog. A swapped handler loses the default logging, so it has to push its
 * own entry when the order matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Buttons.h"
#include "platform/Exceptions.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/testing/UserDriver.h"

using namespace vcl;
using vcl::testing::UserDriver;

namespace {

using Log = std::vector<std::string>;

// A form with two panels: panA holds edA1 and edA2; panB holds a group box grpB with edB.
// Every control logs its enter and exit handlers, and the active control seen during them.
struct FocusForm : ::testing::Test {
  // Members are constructed in this order and destroyed in reverse: the driver is there before the
  // form and outlives it, and the form must come before the references that its Create calls fill.
  UserDriver driver;
  TForm form{nullptr};
  TPanel& panA = form.Create<TPanel>("panA");
  TEdit& edA1 = form.Create<TEdit>("edA1");
  TEdit& edA2 = form.Create<TEdit>("edA2");
  TPanel& panB = form.Create<TPanel>("panB");
  TGroupBox& grpB = form.Create<TGroupBox>("grpB");
  TEdit& edB = form.Create<TEdit>("edB");
  TEdit& edOut = form.Create<TEdit>("edOut");
  Log log;

  // The nesting comes from these SetParent calls, not from Create. The way from edA1 to edB leaves
  // two controls (edA1, panA) and enters three (panB, grpB, edB), which gives the five log entries
  // many tests expect.
  void SetUp() override {
    panA.SetParent(&form);
    edA1.SetParent(&panA);
    edA2.SetParent(&panA);
    panB.SetParent(&form);
    grpB.SetParent(&panB);
    edB.SetParent(&grpB);
    edOut.SetParent(&form);
    // The pointer c is captured by value because the handlers run long after the loop variable is
    // gone.
    for (TWinControl* c : std::vector<TWinControl*>{&panA, &edA1, &edA2, &panB, &grpB, &edB, &edOut}) {
      c->OnEnter = [this, c](TObject&) { log.push_back(c->Name() + ".enter"); };
      c->OnExit = [this, c](TObject&) { log.push_back(c->Name() + ".exit"); };
    }
    form.Show();
    driver.Focus(edA1);
    // The handlers are already wired when the form is shown, so the entries of the first focusing
    // are thrown away here.
    log.clear();
  }
};

}  // namespace

TEST_F(FocusForm, ShowingFocusesTheFirstControlWithItsContainers) {
  TForm other{nullptr};
  TPanel& pan = other.Create<TPanel>("pan");
  TEdit& ed = other.Create<TEdit>("ed");
  pan.SetParent(&other);
  ed.SetParent(&pan);
  Log seen;
  pan.OnEnter = [&](TObject&) { seen.push_back("pan.enter"); };
  ed.OnEnter = [&](TObject&) { seen.push_back("ed.enter"); };
  // No active control was set, so Show itself has to choose one: it passes through pan and ends on
  // ed inside it.
  other.Show();
  EXPECT_EQ(seen, (Log{"pan.enter", "ed.enter"}));
  EXPECT_EQ(other.ActiveControl(), &ed);
}

TEST_F(FocusForm, ExitsInnermostFirstThenEntersOutermostFirst) {
  std::vector<TWinControl*> active_during;
  // Both handlers record the active control while the move is still running: once when the old
  // control is left and once when the new one is entered.
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    active_during.push_back(form.ActiveControl());
  };
  edB.OnEnter = [&](TObject&) {
    log.push_back("edB.enter");
    active_during.push_back(form.ActiveControl());
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panB.enter", "grpB.enter", "edB.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edB);
  // Handlers see the destination as the active control, as the suite's do.
  EXPECT_EQ(active_during, (std::vector<TWinControl*>{&edB, &edB}));

  log.clear();
  driver.Focus(edA2);
  EXPECT_EQ(log, (Log{"edB.exit", "grpB.exit", "panB.exit", "panA.enter", "edA2.enter"}));
}

// panA holds both the old and the new control, so it is neither left nor entered; only containers
// that differ between the two get events.
TEST_F(FocusForm, MoveInsideOneContainerLeavesTheContainerAlone) {
  driver.Focus(edA2);
  EXPECT_EQ(log, (Log{"edA1.exit", "edA2.enter"}));
  log.clear();
  driver.Focus(edA2);  // already there: nothing runs
  EXPECT_TRUE(log.empty());
}

TEST_F(FocusForm, ExitHandlerThatRefocusesAndAbortsKeepsTheFocus) {
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    edA1.SetFocus();
    // Abort raises an exception that shows no message. It ends the move before panA is left, so
    // the log stops at edA1.exit.
    Abort();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit"}));
  EXPECT_EQ(driver.FocusedControl(), &edA1);
  EXPECT_TRUE(driver.Messages().empty());

  // The focus really stayed: leaving again runs the exit handler again.
  edA1.OnExit = [&](TObject&) { log.push_back("edA1.exit"); };
  log.clear();
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panB.enter", "grpB.enter", "edB.enter"}));
}

TEST_F(FocusForm, RaiseInAContainerExitStopsTheMoveAndIsShown) {
  panA.OnExit = [&](TObject&) {
    log.push_back("panA.exit");
    throw Exception("Filial deve ser informada.");
  };
  // The expectation must be set before the move, because the message comes up while Focus is still
  // running. The focus stays in edA1 even though its own exit handler had already finished without
  // error.
  driver.ExpectMessage(TMsgDlgType::mtError, "Filial deve ser informada.");
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit"}));
  EXPECT_EQ(driver.FocusedControl(), &edA1);
}

TEST_F(FocusForm, RaiseAfterAHandlerFocusedAnotherControlEndsThere) {
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    // This SetFocus outlives the exception: the focus ends in edOut, not back in edA1. No further
    // handler runs for it, so neither panA.exit nor edOut.enter is logged.
    edOut.SetFocus();
    Abort();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit"}));
  EXPECT_EQ(driver.FocusedControl(), &edOut);
}

TEST_F(FocusForm, SetFocusInAnExitHandlerRedirectsTheMove) {
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    // The handler returns normally here, so the redirected move is completed and edA2's enter
    // handler runs, unlike a redirect followed by Abort.
    edA2.SetFocus();
  };
  driver.Focus(edB);
  // The move now goes to edA2, inside panA: panA is not left and panB never entered.
  EXPECT_EQ(log, (Log{"edA1.exit", "edA2.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edA2);
}

TEST_F(FocusForm, SetFocusBackToItselfInAnExitHandlerKeepsTheFocusWithoutEntering) {
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    edA1.SetFocus();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit"}));
  EXPECT_EQ(driver.FocusedControl(), &edA1);
}

TEST_F(FocusForm, SetFocusInAnEnterHandlerMovesOnAfterTheEnterCompletes) {
  edB.OnEnter = [&](TObject&) {
    log.push_back("edB.enter");
    // The request waits until edB's enter is done and then runs as a full second move: three exits
    // from edB outwards, then edOut, which sits directly on the form.
    edOut.SetFocus();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panB.enter", "grpB.enter", "edB.enter", "edB.exit", "grpB.exit",
                      "panB.exit", "edOut.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edOut);
}

// The focus returns to edA1 although edA1 and panA were already left and panB entered. Nothing is
// logged to undo that: no panB.exit and no edA1.enter.
TEST_F(FocusForm, RaiseInAnEnterHandlerLeavesTheFocusWhereItWas) {
  grpB.OnEnter = [&](TObject&) {
    log.push_back("grpB.enter");
    Abort();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panB.enter", "grpB.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edA1);
}

TEST_F(FocusForm, ControlsThatCannotTakeTheFocusAreIgnored) {
  struct Case {
    const char* what;
    std::function<void()> make_unfocusable;
  };
  const std::vector<Case> cases = {
      {"disabled", [&] { edB.SetEnabled(false); }},
      {"hidden", [&] { edB.SetVisible(false); }},
      {"parent disabled", [&] { grpB.SetEnabled(false); }},
      {"grandparent hidden", [&] { panB.SetVisible(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All four switches are restored before each case, since the cases share one form and an
    // earlier one would otherwise hide the effect of the next. The last two cases touch only an
    // ancestor of edB.
    edB.SetEnabled(true);
    edB.SetVisible(true);
    grpB.SetEnabled(true);
    panB.SetVisible(true);
    c.make_unfocusable();
    log.clear();
    edB.SetFocus();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(driver.FocusedControl(), &edA1);
    EXPECT_FALSE(edB.CanFocus());
  }
}

TEST_F(FocusForm, TabWalksContainersInTabOrderDepthFirst) {
  // Reorder: panB before panA; inside panA, edA2 before edA1; edOut is no tab stop.
  panB.SetTabOrder(0);
  panA.SetTabOrder(1);
  edOut.SetTabOrder(2);
  edA2.SetTabOrder(0);
  edA1.SetTabOrder(1);
  // Without this, edOut would follow edA1 and the walk would not wrap straight to edB.
  edOut.SetTabStop(false);
  std::vector<TWinControl*> seen;
  for (int i = 0; i < 4; ++i) {
    driver.Tab();
    seen.push_back(driver.FocusedControl());
  }
  // From edA1 (last of panA): wraps to edB, then edA2, edA1, edB.
  EXPECT_EQ(seen, (std::vector<TWinControl*>{&edB, &edA2, &edA1, &edB}));
  // The fourth Tab ended on edB, the first stop, so going back wraps to edA1, the last one.
  driver.ShiftTab();
  EXPECT_EQ(driver.FocusedControl(), &edA1);
  edA2.SetEnabled(false);
  driver.ShiftTab();
  EXPECT_EQ(driver.FocusedControl(), &edB);  // the disabled edA2 is skipped
}

TEST_F(FocusForm, ClickingAButtonFocusesItFirstButASpeedButtonNever) {
  TButton& btn = form.Create<TButton>("btn");
  btn.SetParent(&form);
  TSpeedButton& sbt = form.Create<TSpeedButton>("sbt");
  sbt.SetParent(&form);
  btn.OnClick = [&](TObject&) { log.push_back("btn.click"); };
  sbt.OnClick = [&](TObject&) { log.push_back("sbt.click"); };

  // The speed button runs its click with edA1 still focused, so no exit handler runs before it.
  // The ordinary button below first takes the focus, which puts both exits ahead of the click.
  driver.Click(sbt);
  EXPECT_EQ(log, (Log{"sbt.click"}));
  EXPECT_EQ(driver.FocusedControl(), &edA1);

  log.clear();
  driver.Click(btn);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "btn.click"}));
  EXPECT_EQ(driver.FocusedControl(), &btn);
}

TEST_F(FocusForm, AClickWhoseFocusMoveRaisesDoesNotRun) {
  TButton& btn = form.Create<TButton>("btn");
  btn.SetParent(&form);
  int clicks = 0;
  btn.OnClick = [&](TObject&) { ++clicks; };
  // The click comes after the focus move, so an exception in the exit handler drops it as well.
  edA1.OnExit = [&](TObject&) { Abort(); };
  driver.Click(btn);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(driver.FocusedControl(), &edA1);

  // A disabled speed button cannot be clicked at all.
  TSpeedButton& sbt = form.Create<TSpeedButton>("sbt");
  sbt.SetParent(&panA);
  sbt.OnClick = [&](TObject&) { ++clicks; };
  // Only the parent is disabled; the speed button inherits that state.
  panA.SetEnabled(false);
  driver.Click(sbt);
  EXPECT_EQ(clicks, 0);
}

TEST_F(FocusForm, AnInactiveFormRemembersItsActiveControlUntilActivated) {
  TForm second{nullptr};
  TEdit& ed1 = second.Create<TEdit>("ed1");
  TEdit& ed2 = second.Create<TEdit>("ed2");
  ed1.SetParent(&second);
  ed2.SetParent(&second);
  Log seen;
  ed2.OnEnter = [&](TObject&) { seen.push_back("ed2.enter"); };
  second.SetActiveControl(&ed2);  // not shown yet: only remembered
  EXPECT_TRUE(seen.empty());
  second.Show();
  EXPECT_EQ(seen, (Log{"ed2.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &ed2);

  // Back to the first form: its focus is where it was, and no handler runs for it.
  log.clear();
  // Each form keeps its own active control, so activating this one again finds edA1 without a new
  // move.
  form.Show();
  EXPECT_EQ(driver.FocusedControl(), &edA1);
  EXPECT_TRUE(log.empty());
}

TEST_F(FocusForm, DestroyingTheFocusedControlClearsTheFocus) {
  {
    TForm f{nullptr};
    TEdit& e = f.Create<TEdit>("e");
    e.SetParent(&f);
    f.Show();
    EXPECT_EQ(f.ActiveControl(), &e);
    // From here on e refers to a destroyed control and must not be used; the form has to forget it
    // both as active control and as child.
    f.DestroyComponent(e);
    EXPECT_EQ(f.ActiveControl(), nullptr);
    EXPECT_EQ(f.ControlCount(), 0);
  }
  form.Show();
  EXPECT_EQ(Application().ActiveForm(), &form);
}

TEST_F(FocusForm, ADialogOpenedByAnExitHandlerDoesNotRestartTheMove) {
  TForm dialog{nullptr};
  edA1.OnExit = [&](TObject&) {
    log.push_back("edA1.exit");
    // Queued before ShowModal, which does not return until the dialog is closed; this callback
    // does the closing.
    driver.OnModal("", [](TCustomForm& f) { f.Close(); });
    dialog.ShowModal();  // its close activates this form again, in the middle of the move
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panB.enter", "grpB.enter", "edB.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edB);
  EXPECT_TRUE(form.Active());
}

TEST_F(FocusForm, AContainerLeftBeforeARedirectBackInsideIsEnteredAgain) {
  panA.OnExit = [&](TObject&) {
    log.push_back("panA.exit");
    // panA's exit has already run when the redirect comes, so it must be entered again to keep
    // exits and enters paired. A redirect from edA1's exit comes earlier and leaves panA
    // untouched.
    edA2.SetFocus();
  };
  driver.Focus(edB);
  EXPECT_EQ(log, (Log{"edA1.exit", "panA.exit", "panA.enter", "edA2.enter"}));
  EXPECT_EQ(driver.FocusedControl(), &edA2);
}

TEST_F(FocusForm, AMessageAfterAHandlerFocusedAFieldShowsWithTheFocusThere) {
  struct Case {
    const char* what;
    std::function<void()> wire;
    TWinControl* ends_on;
  };
  const auto error_in = [](TWinControl& field, const char* text) {
    // The order matters: SetFocus first, so that the message is shown with the field already
    // active, then Abort to stop the rest of the move.
    field.SetFocus();
    MessageDlg(text, TMsgDlgType::mtError, mbOK, 0);
    Abort();
  };
  const std::vector<Case> cases = {
      {"exit handler keeps its own field", [&] { edA1.OnExit = [&](TObject&) { error_in(edA1, "edA1"); }; },
       &edA1},
      {"container exit points at a sibling", [&] { panA.OnExit = [&](TObject&) { error_in(edA2, "edA2"); }; },
       &edA2},
      {"enter handler sends it elsewhere", [&] { edB.OnEnter = [&](TObject&) { error_in(edOut, "edOut"); }; },
       &edOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs while the previous case's handlers are still set, yet triggers none: after the first
    // case the focus is already here, and after the second the move from edA2 stays inside panA.
    driver.Focus(edA1);
    for (TWinControl* w : std::vector<TWinControl*>{&panA, &edA1, &edB}) {
      w->OnExit = nullptr;
      w->OnEnter = nullptr;
    }
    c.wire();
    driver.ClearMessages();
    // The answer must be waiting before the move, since MessageDlg opens inside a handler.
    driver.AnswerNextMessage(TModalResult::mrOk);
    driver.Focus(edB);
    ASSERT_EQ(driver.Messages().size(), 1u);
    EXPECT_EQ(driver.Messages()[0].active_control, c.ends_on->Name());
    EXPECT_EQ(driver.FocusedControl(), c.ends_on);
  }
}
