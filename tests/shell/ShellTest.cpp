/*
 * Runs the shell in the test's own process and drives it as a user would, through Qt mouse and key
 * events on the real widgets. A typical test builds a Shell from Options(), starts it, opens the
 * composition screen and finds a control by name, then compares the vcl control with the Qt widget
 * the backend holds for it. Qt state is read after Settle(), once a click or key has taken effect.
 * The shared server pointer gives the expected data and shows what was really stored. The failure
 * tests change the options or the database first and then read Error(), and the screenshot test
 * runs the shell as a separate program.
 */
#include <QAction>
#include <QMenu>

#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;
namespace fs = std::filesystem;
namespace qt = vcl::qt;

// Follows one shell through its life: Initialized after Start, Running after the launch, Unloaded
// after Shutdown. In between, the screen is opened, launched again, closed and reopened, so each
// step relies on the state the last one left.
TEST_F(ShellTest, TheCompositionScreenOpensAsAChildOfTheMainWindow) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Initialized);
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Running);
  qt_testing::Settle();

  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr);
  // qobject_cast gives null for a widget of another class, so the assertion below is what proves
  // the form sits in an MDI child and not in a window of its own.
  auto* sub = qobject_cast<QMdiSubWindow*>(app.Backend().WindowOf(*form));
  ASSERT_NE(sub, nullptr) << "the screen is an MDI child";
  EXPECT_TRUE(app.Window().MdiArea().subWindowList().contains(sub));
  // Qt's own texts are in Portuguese too: the child window's system menu.
  ASSERT_NE(sub->systemMenu(), nullptr);
  // The check is a list of English texts that must not appear, so any other wording passes.
  // Separators are passed over because they carry no command text.
  for (QAction* action : sub->systemMenu()->actions()) {
    if (action->isSeparator()) continue;
    // The ampersand marks the shortcut letter: "&Close" must become "Close" to be compared. text()
    // returns a copy, so the menu itself is unchanged.
    const QString text = action->text().remove('&');
    EXPECT_FALSE(text == "Restore" || text == "Move" || text == "Size" || text == "Minimize" ||
                 text == "Maximize" || text == "Close" || text == "Stay on Top")
        << text.toStdString();
  }
  EXPECT_EQ(sub->windowTitle(), QString::fromUtf8("Composição de Preço Opcional"));
  auto* code = qobject_cast<QLabel*>(app.Backend().WidgetOf(Control<vcl::TLabel>(*form, "lblCodTela")));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), "PED05906");

  auto& branch = Control<vcl::TMaskEdit>(*form, "medCdFilial");
  auto* branch_box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(branch));
  ASSERT_NE(branch_box, nullptr);
  EXPECT_EQ(branch_box->text().trimmed(), "0001");
  EXPECT_EQ(form->ActiveControl(), &branch);
  // focusWidget() of the window is the widget that has or would get the focus there. Unlike the
  // application's focus widget, it does not depend on the window being the active one.
  EXPECT_EQ(branch_box->window()->focusWidget(), branch_box) << "the Qt focus is in the branch box";

  auto* costs = qobject_cast<QComboBox*>(app.Backend().WidgetOf(Control<vcl::TComboBox>(*form, "cbbTipoCust")));
  ASSERT_NE(costs, nullptr);
  std::vector<std::string> shown;
  // The items are gathered in the order shown, so the comparison checks the order of the cost
  // types as well as their names.
  for (int i = 0; i < costs->count(); ++i) shown.push_back(costs->itemText(i).toStdString());
  EXPECT_EQ(shown, server->CostTypes());
  EXPECT_EQ(costs->currentIndex(), 0);

  const std::string status = app.Window().StatusText().toStdString();
  EXPECT_NE(status.find("ADMIN"), std::string::npos) << status;
  EXPECT_NE(status.find("0001 - Matriz"), std::string::npos) << status;
  EXPECT_NE(status.find(std::to_string(server->Port())), std::string::npos) << status;

  // A second launch from the menu brings the same window forward.
  app.Window().CompositionAction().trigger();
  qt_testing::Settle();
  EXPECT_EQ(app.Window().MdiArea().subWindowList().size(), 1);

  // Closing the child window ends the screen; the menu then opens a new one.
  sub->close();
  qt_testing::Settle();
  EXPECT_EQ(Composition(), nullptr);
  // From here on the test asks Composition() and the window list again, and does not use the form
  // and sub pointers of the closed screen.
  EXPECT_TRUE(app.Window().MdiArea().subWindowList().isEmpty());
  app.Window().CompositionAction().trigger();
  qt_testing::Settle();
  ASSERT_NE(Composition(), nullptr);
  EXPECT_EQ(app.Window().MdiArea().subWindowList().size(), 1);

  app.Shutdown();
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Unloaded);
  EXPECT_EQ(Composition(), nullptr);
}

TEST_F(ShellTest, AWrongBranchIsReportedAndTheFocusStaysInTheBox) {
  shell::Shell app(Options());
  vcl::TCustomForm* form = ShellSteps::OpenComposition(app);
  ASSERT_NE(form, nullptr);
  auto& branch = Control<vcl::TMaskEdit>(*form, "medCdFilial");
  auto* box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(branch));
  ASSERT_NE(box, nullptr);

  QTest::keyClick(box, Qt::Key_End);
  // The box holds the four characters of "0001". End puts the cursor after the last one, so four
  // backspaces empty it before the new code is typed.
  for (int i = 0; i < 4; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, "zz9");
  EXPECT_EQ(branch.Text(), "ZZ9") << "the mask puts letters in upper case";
  EXPECT_EQ(box->text().trimmed(), "ZZ9");

  std::string message;
  // The answer is prepared before Tab is pressed, because leaving the box is what brings the
  // message up. The text is written into message, which therefore has to outlive the key press.
  AnswerNextBox(message);
  QTest::keyClick(box, Qt::Key_Tab);
  qt_testing::Settle();
  EXPECT_EQ(message, "Filial não cadastrada.");
  EXPECT_EQ(form->ActiveControl(), &branch);
  EXPECT_EQ(box->window()->focusWidget(), box);
}

TEST_F(ShellTest, AFullEditGoesThroughTheRealWidgets) {
  shell::Shell app(Options());
  vcl::TCustomForm* form = ShellSteps::OpenComposition(app);
  ASSERT_NE(form, nullptr);
  auto& factor = Control<vcl::TMaskEdit>(*form, "medCdFatAjuste");
  auto* factor_box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(factor));
  ASSERT_NE(factor_box, nullptr);
  QTest::mouseClick(factor_box, Qt::LeftButton);
  qt_testing::Settle();
  ASSERT_EQ(form->ActiveControl(), &factor);
  QTest::keyClicks(factor_box, "VAR");
  EXPECT_EQ(factor.Text(), "VAR");

  auto* products = qobject_cast<QTableView*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "dbgPadrao")));
  ASSERT_NE(products, nullptr);
  // The point is in viewport coordinates, which leave out the headers, so the click lands in the
  // data area near its top left corner. It also moves the user out of the factor box.
  QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  qt_testing::Settle();
  // At least two rows are needed, because the next step clicks row 1.
  ASSERT_GT(products->model()->rowCount(), 1) << "the products of the branch are listed";
  EXPECT_FALSE(products->model()->index(0, 2).data().toString().isEmpty());
  EXPECT_EQ(products->model()->headerData(2, Qt::Horizontal).toString(), "Nome");

  // visualRect() answers in viewport coordinates, the same ones mouseClick() takes when it is sent
  // to the viewport.
  const QRect second = products->visualRect(products->model()->index(1, 2));
  QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, second.center());
  qt_testing::Settle();
  EXPECT_EQ(products->currentIndex().row(), 1);
  auto* name = qobject_cast<QLabel*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "dbtNome")));
  ASSERT_NE(name, nullptr);
  // The label is compared with the model's own cell, so the test does not depend on which product
  // is second.
  EXPECT_EQ(name->text(), products->model()->index(1, 2).data().toString())
      << "the footer shows the current product";

  // A new item: the tool bar's insert, the code typed in its cell, Tab to the percentage, confirm.
  auto* items = dynamic_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "dbgItens")));
  ASSERT_NE(items, nullptr);
  const int before = items->model()->rowCount();
  // The items grid is entered through its first row before the insert button is looked at; the
  // button must be enabled by then.
  QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(items->model()->index(0, 0)).center());
  qt_testing::Settle();
  auto* insert = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "sbtIncluir")));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->isEnabled());
  QTest::mouseClick(insert, Qt::LeftButton);
  qt_testing::Settle();
  ASSERT_EQ(items->model()->rowCount(), before + 1);
  // The new row is taken from the grid's current index, so the test does not assume where an
  // insert places it.
  const int fresh = items->currentIndex().row();
  QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(items->model()->index(fresh, 0)).center());
  qt_testing::Settle();
  // FocusTarget() is asked again for each key, so no widget is kept across a Tab that may move the
  // typing elsewhere.
  QTest::keyClicks(items->FocusTarget(), "4");
  QTest::keyClick(items->FocusTarget(), Qt::Key_Tab);
  QTest::keyClick(items->FocusTarget(), Qt::Key_Tab);
  QTest::keyClicks(items->FocusTarget(), "2,5");
  auto* confirm = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "sbtConfirmar")));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm, Qt::LeftButton);
  qt_testing::Settle();
  QStringList row;
  for (int c = 0; c < 3; ++c) row << items->model()->index(fresh, c).data().toString();
  // Only "4" and "2,5" were typed. The code comes back filled to three digits, and the name comes
  // from the lookup of that code.
  EXPECT_EQ(row, QStringList({"004", "Embalagem", "2,5"}));
  EXPECT_FALSE(items->Editor()->isVisible());
  // The grid could show a row that was never saved, so the list is also read from the server's
  // side.
  EXPECT_EQ(server->StoredItems("0000000002"), (std::vector<std::string>{"001", "002", "004"}));

  const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "composition-products.png";
  // An older picture is deleted first, so the file found afterwards must come from this run. A
  // file that is not there is no error for remove().
  fs::remove(shot);
  ASSERT_TRUE(app.SaveScreenshot(shot.string())) << app.Error();
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ShellTest, AModalScreenOpensAsADialogAndClosesBackToTheComposition) {
  shell::Shell app(Options());
  vcl::TCustomForm* form = ShellSteps::OpenComposition(app);
  ASSERT_NE(form, nullptr);
  auto* calc = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "sbtCalcPrec")));
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(calc->isEnabled());

  QString title;
  bool modal = false;
  // The timer is started before the click, since a modal dialog can hold the click until it
  // closes. Its ticks run in the dialog's own event loop and close it from there.
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &title, &modal] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    // The timer stops before the dialog is closed, so no further tick comes during closing.
    // deleteLater() is used because the timer is still emitting its signal.
    poll->stop();
    poll->deleteLater();
    title = dialog->windowTitle();
    modal = dialog->isModal();
    dialog->close();  // the window's close button: the screen's own close handling runs
  });
  poll->start();
  QTest::mouseClick(calc, Qt::LeftButton);
  qt_testing::Settle();
  EXPECT_EQ(title, QString::fromUtf8("Cálculo do Preço do Produto"));
  EXPECT_TRUE(modal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(vcl::Application().ActiveForm(), form) << "the composition screen is active again";
}

TEST_F(ShellTest, StartFailuresAreMessagesNotCrashes) {
  // One way to spoil the options, with the part of the message that Start must then give.
  struct Case {
    const char* name;
    std::function<void(shell::ShellOptions&)> change;
    const char* start_error;   // part of the error of Start, or null when Start succeeds
  };
  const fs::path missing = fs::temp_directory_path() / "ped-shell-test-missing" / "session.ini";
  const Case cases[] = {
      {"session file missing", [&](shell::ShellOptions& o) { o.session_path = missing.string(); },
       "Não foi possível ler a sessão"},
      {"module missing", [](shell::ShellOptions& o) { o.module_path = "/nonexistent/libPkg_ped05906.so"; },
       "Módulo não encontrado"},
      {"module is a folder", [](shell::ShellOptions& o) { o.module_path = PED_BINARY_DIR; },
       "O módulo não é um arquivo"},
      {"module is not a library", [](shell::ShellOptions& o) { o.module_path = server->Session(); },
       "Não foi possível carregar o módulo"},
      {"module without the entry points", [](shell::ShellOptions& o) {
         // A real shared library that loads but lacks the expected export, so this case gets past
         // the file and loading checks that stop the ones above. The path is joined from adjacent
         // literals.
         o.module_path = PED_BINARY_DIR "/platform/libped_platform.so";
       }, "não exporta Pkg_ped05906_Initialize"},
  };
  for (const Case& c : cases) {
    // Each case changes a fresh copy of the options, so one failure cannot carry over into the
    // next.
    shell::ShellOptions o = Options();
    c.change(o);
    shell::Shell app(o);
    EXPECT_FALSE(app.Start()) << c.name;
    EXPECT_NE(app.Error().find(c.start_error), std::string::npos) << c.name << ": " << app.Error();
    app.Shutdown();
  }
}

TEST_F(ShellTest, AnUnreachableServerLeavesNoWindowBehind) {
  shell::ShellOptions o = Options();
  o.port = 1;  // nothing listens there
  shell::Shell app(o);
  // Start succeeds without a server; the failure appears only when the launch needs the
  // connection.
  ASSERT_TRUE(app.Start()) << app.Error();
  EXPECT_FALSE(app.LaunchDefault());
  EXPECT_NE(app.Error().find("Não foi possível abrir a Composição de Preço Opcional"), std::string::npos)
      << app.Error();
  qt_testing::Settle();
  EXPECT_EQ(Composition(), nullptr);
  EXPECT_TRUE(app.Window().MdiArea().subWindowList().isEmpty());
  app.Shutdown();
}

TEST_F(ShellTest, AScreenThatFailsToStartIsReportedAndTheShellGoesOn) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  // With its table renamed, the query for the cost types fails on a server that otherwise still
  // answers.
  server->Execute("ALTER TABLE TIPOCUSTO RENAME TO TIPOCUSTO_FORA");
  // A box shown by the screen itself would wait for a user: unattended, it is only noted.
  app.Backend().unattended = true;
  // The result is kept and checked later, so the flag and the table are restored before an
  // assertion can leave the test. Later tests need the table under its own name.
  const bool launched = app.LaunchDefault();
  app.Backend().unattended = false;
  server->Execute("ALTER TABLE TIPOCUSTO_FORA RENAME TO TIPOCUSTO");
  EXPECT_FALSE(launched);
  EXPECT_EQ(app.Error(),
            "Não foi possível abrir a Composição de Preço Opcional: Erro interno no servidor de "
            "aplicação.");
  qt_testing::Settle();
  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr) << "the window stays, its first activation still to do";
  auto& costs = Control<vcl::TComboBox>(*form, "cbbTipoCust");
  EXPECT_TRUE(costs.Items().empty());

  // The user comes back to the window: its first activation runs again, now in full.
  vcl::Dispatch([] { vcl::Application().SetActiveForm(vcl::Application().MainForm()); });
  // The main form was made active just above, so this trigger is a real change of active form. The
  // same form pointer afterwards shows that the screen was activated again and not rebuilt.
  app.Window().CompositionAction().trigger();
  qt_testing::Settle();
  EXPECT_EQ(Composition(), form);
  EXPECT_EQ(costs.Items(), server->CostTypes());
  app.Shutdown();
}

TEST_F(ShellTest, TheScreenshotRunSavesThePictureAndFailsLoudly) {
  const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "ped-shell-screenshot.png";
  fs::remove(shot);
  // The last argument 0 keeps a platform already set in the environment; the child process
  // inherits the value.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string err = (fs::path(PED_BINARY_DIR) / "tests" / "shell" / "ped-shell-screenshot.err").string();
  ASSERT_EQ(run_program({kShell, "--session", server->Session(), "--port", std::to_string(server->Port()),
                        "--module", kModule, "--screenshot", shot.string()},
                       err),
            0)
      << read_file(err);
  const std::string png = read_file(shot);
  ASSERT_GT(png.size(), 1000u);
  // A PNG file starts with one byte that is not text, followed by the letters, hence position 1.
  // The size check above also keeps substr() within the string.
  EXPECT_EQ(png.substr(1, 3), "PNG");

  const fs::path none = shot.parent_path() / "ped-shell-no-server.png";
  fs::remove(none);
  // The same command with an unreachable port must give a non-zero exit code, leave no picture and
  // write the reason to the error file.
  EXPECT_NE(run_program({kShell, "--session", server->Session(), "--port", "1", "--module", kModule,
                        "--screenshot", none.string()},
                       err),
            0);
  EXPECT_FALSE(fs::exists(none));
  EXPECT_NE(read_file(err).find("Não foi possível abrir a Composição de Preço Opcional"), std::string::npos)
      << read_file(err);
}

}  // namespace
