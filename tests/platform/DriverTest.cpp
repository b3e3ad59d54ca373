/*
 * UserDriver plays the user for code that opens dialogs: a test queues answers or expectations
 * first, then runs the code, and the driver replies and records what was shown. A dialog nobody
 * scripted becomes a nonfatal test failure, and an answer left unused is reported when the driver
 * is destroyed. Since those failures are the behaviour under test, they are caught with
 * EXPECT_NONFATAL_FAILURE, which wants exactly one failure containing the given text.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "platform/TClientDataSet.h"
#include "platform/testing/UserDriver.h"

using namespace vcl;
using vcl::testing::UserDriver;

namespace {

// Exists for its class name, which the driver matches as "TfrmErros" or, without the T, as
// "frmErros".
class TfrmErros : public TForm {
 public:
  using TForm::TForm;
};

}  // namespace

TEST(Driver, AnUnexpectedMessageFailsTheTest) {
  UserDriver driver;
  EXPECT_NONFATAL_FAILURE(ShowMessage("Produto sem custo."), "Produto sem custo.");
  // It was still seen, and answered as a refusal.
  EXPECT_EQ(driver.MessageTexts(), (std::vector<std::string>{"Produto sem custo."}));
  // Begins as 0 so that mrNo can only have come from the dialog. The nonfatal form of the macro
  // may use local variables in its statement; the fatal form may not.
  int answer = 0;
  EXPECT_NONFATAL_FAILURE(answer = MessageDlg("Confirma?", TMsgDlgType::mtConfirmation, mbYesNo, 0), "Confirma?");
  EXPECT_EQ(answer, static_cast<int>(TModalResult::mrNo));
}

TEST(Driver, AMessageOtherThanTheExpectedOneFails) {
  UserDriver driver;
  // The failure is looked up by the expected text, not the text shown, so the report has to name
  // what the test was waiting for.
  driver.ExpectMessage(TMsgDlgType::mtError, "Filial não cadastrada.");
  EXPECT_NONFATAL_FAILURE(MessageDlg("Filial deve ser informada.", TMsgDlgType::mtError, mbOK, 0),
                          "Filial não cadastrada.");
  // Same text but a different dialog type, which is enough for a mismatch.
  driver.ExpectMessage(TMsgDlgType::mtWarning, "Atenção");
  EXPECT_NONFATAL_FAILURE(MessageDlg("Atenção", TMsgDlgType::mtError, mbOK, 0), "was expected");
}

TEST(Driver, AnswersAreGivenInOrderAndLeftoversFailAtTheEnd) {
  // Lives outside the block because the driver must be created and destroyed inside the macro: the
  // unused mrOk is reported only by its destruction.
  std::vector<int> answers;
  EXPECT_NONFATAL_FAILURE(
      {
        UserDriver driver;
        driver.AnswerNextMessage(TModalResult::mrYes);
        driver.AnswerNextMessage(TModalResult::mrNo);
        driver.AnswerNextMessage(TModalResult::mrOk);
        answers.push_back(MessageDlg("Deseja marcar todos os produtos?", TMsgDlgType::mtConfirmation, mbYesNo, 0));
        answers.push_back(MessageDlg("Deseja desmarcar todos os produtos?", TMsgDlgType::mtConfirmation, mbYesNo, 0));
      },
      "scripted answer not used");
  // 6 is mrYes and 7 is mrNo, the order in which they were queued.
  EXPECT_EQ(answers, (std::vector<int>{6, 7}));
}

TEST(Driver, AnErrorShownByTheDispatcherIsAMessageToExpect) {
  UserDriver driver;
  // Dispatch does not let the exception out; it shows it as an error message, which counts as
  // unexpected while nothing is queued.
  EXPECT_NONFATAL_FAILURE(Dispatch([] { throw EServerError("Falha no servidor"); }), "Falha no servidor");
  // Forgets the first showing, so that the count of 1 below covers the expected message alone.
  driver.ClearMessages();
  driver.ExpectMessage(TMsgDlgType::mtError, "Falha no servidor");
  Dispatch([] { throw EServerError("Falha no servidor"); });
  ASSERT_EQ(driver.Messages().size(), 1u);
  EXPECT_EQ(driver.Messages()[0].type, TMsgDlgType::mtError);
}

TEST(Driver, AModalFormWithoutAScriptFailsAndIsCancelled) {
  UserDriver driver;
  TfrmErros form{nullptr};
  // Starts as mrNone, so the mrCancel checked below must come from ShowModal.
  TModalResult result = TModalResult::mrNone;
  EXPECT_NONFATAL_FAILURE(result = form.ShowModal(), "TfrmErros");
  EXPECT_EQ(result, TModalResult::mrCancel);
  EXPECT_FALSE(form.Visible());
}

TEST(Driver, ModalScriptsMatchByClassOrNameInOrder) {
  UserDriver driver;
  TfrmErros errors{nullptr};
  TForm named{nullptr};
  named.SetName("frmCadAutomatico");
  std::vector<std::string> ran;
  // Queued first but run second: errors is shown before named, and a script for another form is
  // passed over and kept for later.
  driver.OnModal("frmCadAutomatico", [&](TCustomForm& f) {
    ran.push_back("named");
    f.SetModalResult(TModalResult::mrOk);
  });
  driver.OnModal("TfrmErros", [&](TCustomForm& f) {
    ran.push_back("class");
    f.Close();
  });
  EXPECT_EQ(errors.ShowModal(), TModalResult::mrCancel);  // Close gives Cancel
  EXPECT_EQ(named.ShowModal(), TModalResult::mrOk);
  // The class name without its T is the form's default name.
  driver.OnModal("frmErros", [&](TCustomForm& f) {
    ran.push_back("default name");
    f.SetModalResult(TModalResult::mrYes);
  });
  // The same form again, now answered by the newer script, because the "TfrmErros" one was used up
  // by its first showing.
  EXPECT_EQ(errors.ShowModal(), TModalResult::mrYes);
  EXPECT_EQ(ran, (std::vector<std::string>{"class", "named", "default name"}));
}

TEST(Driver, PickListsAndFindsTakeTheirScriptedAnswers) {
  UserDriver driver;
  TClientDataSet cds;
  cds.AddField("CDFILIAL", TFieldType::String, 4);
  cds.AddField("NMFILIAL", TFieldType::String, 40);
  // The fields have to be defined before the data set is created, and rows can be added only
  // afterwards.
  cds.CreateDataSet();
  for (const auto& [code, name] : std::vector<std::pair<std::string, std::string>>{{"0001", "Matriz"}, {"0002", "Filial Sul"}}) {
    cds.Append();
    cds.FieldByName("CDFILIAL").SetAsString(code);
    cds.FieldByName("NMFILIAL").SetAsString(name);
    cds.Post();
  }
  TPickListRequest request;
  request.Title = "Filial";
  request.DataSet = &cds;
  request.FieldNames = {"CDFILIAL", "NMFILIAL"};
  IBackend& backend = Application().Backend();

  // Answers are zero-based row indexes. "Filial Sul" is in the second row and gives {1}, the next
  // pick gives {0}, and a cancelled pick gives nullopt, which differs from an empty selection.
  driver.PickNextWhere("NMFILIAL", "Filial Sul");
  driver.PickNext(0);
  driver.CancelNextPick();
  EXPECT_EQ(backend.PickList(request), std::optional<std::vector<int>>(std::vector<int>{1}));
  EXPECT_EQ(backend.PickList(request), std::optional<std::vector<int>>(std::vector<int>{0}));
  EXPECT_EQ(backend.PickList(request), std::nullopt);
  // Queuing a value that matches no row is accepted; the failure appears when the list opens and
  // its rows are searched. That attempt uses up the script, so the next PickList fails as
  // unscripted and is identified by its title.
  driver.PickNextWhere("NMFILIAL", "Norte");
  EXPECT_NONFATAL_FAILURE(backend.PickList(request), "no row where NMFILIAL");
  EXPECT_NONFATAL_FAILURE(backend.PickList(request), "pick list \"Filial\"");

  driver.FindNext("NMFILIAL", "Sul");
  const std::optional<TFindAnswer> found = backend.Find({"Procurar", {"CDFILIAL", "NMFILIAL"}, {"Código", "Nome"}});
  // ASSERT stops the test here, since the lines below dereference the answer.
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->FieldName, "NMFILIAL");
  EXPECT_EQ(found->Text, "Sul");
  driver.CancelNextFind();
  EXPECT_EQ(backend.Find({"Procurar", {}, {}}), std::nullopt);
}

TEST(Driver, BusyAndCursorAreRecorded) {
  UserDriver driver;
  IBackend& backend = Application().Backend();
  backend.ShowBusy(1);
  EXPECT_TRUE(driver.BusyVisible());
  backend.HideBusy();
  EXPECT_FALSE(driver.BusyVisible());
  // Hiding does not lower the count, which records how often the indicator was shown.
  EXPECT_EQ(driver.BusyShownCount(), 1);
  Screen().SetCursor(TCursor::crHourGlass);
  EXPECT_EQ(driver.Cursor(), TCursor::crHourGlass);
  // Screen() is not owned by this test, so the cursor is put back for whatever runs next.
  Screen().SetCursor(TCursor::crDefault);
}

TEST(Driver, TypingIntoADisabledControlFails) {
  UserDriver driver;
  TForm form{nullptr};
  TEdit& edit = form.Create<TEdit>("edtNmFilial");
  edit.SetParent(&form);
  edit.SetEnabled(false);
  // The form is shown so that the disabled edit is the only reason for the refusal.
  form.Show();
  EXPECT_NONFATAL_FAILURE(driver.Type(edit, "x"), "edtNmFilial");
  // A refused Type must also leave the text untouched.
  EXPECT_EQ(edit.Text(), "");

  // The reverse case: the control is enabled, but Show is never called on its form.
  TForm hidden{nullptr};
  TEdit& other = hidden.Create<TEdit>("edtOculto");
  other.SetParent(&hidden);
  EXPECT_NONFATAL_FAILURE(driver.Focus(other), "its form is not shown");
}

// No UserDriver is alive here, so the dialog raises an exception to its caller instead of
// recording a test failure.
TEST(Driver, WithoutADriverAnUnscriptedDialogRaises) {
  // The built-in backend serves when no driver is installed.
  EXPECT_THROW(MessageDlg("Sem roteiro", TMsgDlgType::mtInformation, mbOK, 0), Exception);
}
