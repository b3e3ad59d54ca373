// The registration dialog and the help window through the real widgets of the shell.

#include <QTextBrowser>

#include "shell/HelpFile.h"
#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;

// Drives the registration dialog and the help window with synthesized clicks and keys, and checks
// the outcome both in the widgets and in the served database. The suite's server and its database
// are shared by the tests, while SetUp starts a new shell with the composition screen open for
// each one. A click that opens a modal dialog does not return until that dialog closes, so the
// dialog's steps are armed beforehand on a polling timer and run inside its loop. The map from
// help topics to pages is also tested on its own, without a shell.
class RegistrationShellTest : public ShellTest {
 protected:
  void SetUp() override {
    app_ = std::make_unique<shell::Shell>(Options());
    // On failure this is null and the assertion ends SetUp: the test body is then skipped, but
    // TearDown still runs, which is why app_ is filled first.
    form_ = ShellSteps::OpenComposition(*app_);
    ASSERT_NE(form_, nullptr);
  }
  void TearDown() override { app_->Shutdown(); }

  // Control throws when the name is absent or of another type; a control without a widget is left
  // for the callers to check.
  QWidget* Widget(vcl::TCustomForm& form, const std::string& name) {
    return app_->Backend().WidgetOf(Control<vcl::TControl>(form, name));
  }

  // A click into a box, then keys typed there, as a user does.
  void TypeInto(vcl::TCustomForm& form, const std::string& name, const QString& text) {
    QWidget* box = Widget(form, name);
    ASSERT_NE(box, nullptr) << name;
    QTest::mouseClick(box, Qt::LeftButton);
    qt_testing::Settle();
    // The click must have moved the framework's own focus, not just Qt's. A failed assertion ends
    // only this helper, and the calling test goes on with the failure recorded.
    ASSERT_EQ(form.ActiveControl(), &Control<vcl::TWinControl>(form, name));
    QTest::keyClicks(box, text);
  }

  // The composition screen with the products of factor VAR, on the fourth (10.10.004).
  void LoadProducts() {
    TypeInto(*form_, "medCdFatAjuste", "VAR");
    auto* products = qobject_cast<QTableView*>(Widget(*form_, "dbgPadrao"));
    ASSERT_NE(products, nullptr);
    // An item view takes its mouse events on the viewport, so the click goes there. It also takes
    // the focus out of the factor box before the rows are counted.
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    qt_testing::Settle();
    ASSERT_GT(products->model()->rowCount(), 4);
    // Row 3 counts from zero, hence the fourth product. visualRect answers in viewport
    // coordinates, which is the widget clicked.
    QTest::mouseClick(products->viewport(), Qt::LeftButton, {},
                      products->visualRect(products->model()->index(3, 2)).center());
    qt_testing::Settle();
  }

  // Runs `script` in the next modal screen once it shows (from inside its modal loop).
  static void InNextModal(std::function<void(vcl::TCustomForm&)> script) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, script] {
      // Qt and the framework must both report a modal screen; until then each tick just returns
      // and the next one looks again.
      if (QApplication::activeModalWidget() == nullptr) return;
      vcl::TCustomForm* dialog = vcl::Application().ActiveForm();
      if (dialog == nullptr || !dialog->Modal()) return;
      // Stopped before the script runs, because the script spins event loops of its own in which
      // another tick would start it a second time. The timer is still inside its own callback, so
      // it is deleted later rather than here.
      poll->stop();
      poll->deleteLater();
      script(*dialog);
    });
    poll->start();
  }

  // Opens the dialog from the composition screen and returns once it has closed. The script must
  // therefore end by closing it, as F8 or Ctrl+Q does in the tests below.
  void OpenRegistration(const std::function<void(vcl::TCustomForm&)>& script) {
    auto* button = qobject_cast<QToolButton*>(Widget(*form_, "sbtCadAutomatico"));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    // Shows that the script was reached; otherwise a dialog that never opened would skip its
    // expectations unnoticed.
    bool ran = false;
    InNextModal([&](vcl::TCustomForm& dialog) {
      ran = true;
      EXPECT_EQ(dialog.Caption(), "Cadastramento Automático");
      script(dialog);
    });
    QTest::mouseClick(button, Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }

  std::unique_ptr<shell::Shell> app_;
  // Borrowed from the application's list of forms, not owned here.
  vcl::TCustomForm* form_ = nullptr;
};

TEST_F(RegistrationShellTest, AnItemRegisteredForARangeIsStoredAndShownInTheComposition) {
  LoadProducts();
  std::string message;
  OpenRegistration([&](vcl::TCustomForm& dialog) {
    QWidget* factor = Widget(dialog, "medCdFatAjuste");
    ASSERT_NE(factor, nullptr);
    qt_testing::Settle();
    EXPECT_EQ(factor->window()->focusWidget(), factor) << "the dialog opens on the factor";
    // The whole form by keyboard: each field typed and left with Tab, then F8.
    const std::pair<const char*, const char*> fields[] = {{"medCdFatAjuste", "VAR"},
                                                           {"medProdIni", "1010002"},
                                                           {"medProdFin", "1010004"},
                                                           {"medCdComp", "3"},
                                                           {"nedPercentual", "2,5"}};
    for (const auto& [name, text] : fields) {
      ASSERT_NE(dialog.ActiveControl(), nullptr);
      // Checked before typing, so the loop also proves the Tab order. The last field is not left,
      // since F8 is pressed in it.
      ASSERT_EQ(dialog.ActiveControl()->Name(), name);
      QTest::keyClicks(Widget(dialog, name), text);
      if (std::string(name) != "nedPercentual") QTest::keyClick(Widget(dialog, name), Qt::Key_Tab);
      qt_testing::Settle();
    }
    auto* item_name = qobject_cast<QLineEdit*>(Widget(dialog, "edtNmComp"));
    ASSERT_NE(item_name, nullptr);
    EXPECT_EQ(item_name->text(), "Impostos");
    auto* code = qobject_cast<QLineEdit*>(Widget(dialog, "medProdIni"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->text(), "10.10.002") << "shown through the product mask";
    QWidget* animation = Widget(dialog, "amnExec");
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->size(), QSize(16, 16));

    QWidget* window = app_->Backend().WindowOf(dialog);
    ASSERT_NE(window, nullptr);
    const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "registration.png";
    fs::remove(shot);
    EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string())));

    // Armed before F8, as the box appears while that key is being handled. The text goes to a
    // variable outside the script because it is checked after the dialog closes.
    AnswerNextBox(message);
    QTest::keyClick(Widget(dialog, "nedPercentual"), Qt::Key_F8);
    qt_testing::Settle();
  });
  EXPECT_EQ(message, "O cadastramento automático foi realizado com sucesso.");
  // The range includes both ends: 1010002 to 1010004 reaches products 2, 3 and 4. Item 3 is stored
  // padded, as "003".
  for (const char* product : {"0000000002", "0000000003", "0000000004"}) {
    const auto items = server->StoredItems(product);
    EXPECT_NE(std::find(items.begin(), items.end(), "003"), items.end()) << product;
  }
  // The product just past the range keeps its two items.
  EXPECT_EQ(server->StoredItems("0000000005"), (std::vector<std::string>{"001", "002"}));

  // The composition screen was reloaded and shows its product with the new item.
  auto* items = dynamic_cast<qt::GridView*>(Widget(*form_, "dbgItens"));
  ASSERT_NE(items, nullptr);
  ASSERT_EQ(items->model()->rowCount(), 3);
  QStringList row;
  // Items 001 and 002 fill rows 0 and 1, so the new one is at row 2.
  for (int c = 0; c < 3; ++c) row << items->model()->index(2, c).data().toString();
  EXPECT_EQ(row, QStringList({"003", "Impostos", "2,5"}));
  auto* name = qobject_cast<QLabel*>(Widget(*form_, "dbtNome"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "Chapa 000004") << "back on the product it showed";
  EXPECT_EQ(vcl::Application().ActiveForm(), form_);
}

TEST_F(RegistrationShellTest, F1OpensTheHelpOfEachScreenInTheHelpWindow) {
  // With no text to type, this only clicks the box and checks that it has the focus.
  TypeInto(*form_, "medCdFilial", "");
  QTest::keyClick(Widget(*form_, "medCdFilial"), Qt::Key_F1);
  qt_testing::Settle();
  shell::HelpWindow* help = app_->Backend().Help();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->windowTitle(), QString::fromUtf8("Ajuda - Composição de Preço Opcional (PED05906)"));
  EXPECT_TRUE(help->Browser().toPlainText().contains("Cadastramento Automático"));
  EXPECT_TRUE(help->Browser().source().toLocalFile().endsWith("/help/12201001.html"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "help is no modal box";

  OpenRegistration([&](vcl::TCustomForm& dialog) {
    QTest::keyClick(Widget(dialog, "medCdFatAjuste"), Qt::Key_F1);
    qt_testing::Settle();
    shell::HelpWindow* over = app_->Backend().Help();
    ASSERT_NE(over, nullptr);
    EXPECT_TRUE(over->isVisible());
    EXPECT_TRUE(over->Browser().source().toLocalFile().endsWith("/help/12201002.html"));
    // Usable while the dialog is modal: its Fechar button closes it.
    auto* close = over->findChild<QPushButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "Fechar");
    QTest::mouseClick(close, Qt::LeftButton);
    qt_testing::Settle();
    EXPECT_FALSE(over->isVisible());

    // A page that is not there is reported by file and topic.
    const fs::path dir = fs::temp_directory_path() / ("ped-help-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "Pedhelp.hlp") << "12201002 = ausente.html\n";
    const std::string installed = app_->Backend().help_dir;
    // Points the lookup at a map whose page was never written; the installed folder is put back
    // before this one is removed.
    app_->Backend().help_dir = dir.string();
    std::string missing;
    AnswerNextBox(missing);
    QTest::mouseClick(qobject_cast<QToolButton*>(Widget(dialog, "sbtAjuda")), Qt::LeftButton);
    qt_testing::Settle();
    app_->Backend().help_dir = installed;
    fs::remove_all(dir);
    EXPECT_EQ(missing, "Página \"ausente.html\" do tópico 12201002 do arquivo de ajuda "
                       "\"Pedhelp.hlp\" não encontrada em " + dir.string() + ".");

    // Closes the dialog without registering, so the modal loop ends and OpenRegistration can
    // return.
    QTest::keyClick(Widget(dialog, "medCdFatAjuste"), Qt::Key_Q, Qt::ControlModifier);
    qt_testing::Settle();
  });
}

TEST(HelpFileTest, WhatCannotBeShownIsNamedByFileAndTopic) {
  const fs::path dir = fs::temp_directory_path() / ("ped-help-map-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Pedhelp.hlp") << "; mapa\n12201001 = pagina.html\n12201002 = ../fora.html\n";
  std::ofstream(dir / "pagina.html") << "<html></html>";
  // This page does exist, one level above the help folder, so the error expected for
  // "../fora.html" comes from its place and not from its absence.
  std::ofstream(dir.parent_path() / "fora.html") << "<html></html>";
  const std::string d = dir.string();
  struct Case {
    std::string file;
    int topic;
    std::string error;  // "" when the page is found
  };
  const Case cases[] = {
      {"Pedhelp.hlp", 12201001, ""},
      {"Outro.hlp", 12201001, "Arquivo de ajuda \"Outro.hlp\" não encontrado em " + d + " (tópico 12201001)."},
      {"Pedhelp.hlp", 12201009, "O tópico 12201009 não consta do arquivo de ajuda \"Pedhelp.hlp\"."},
      {"Pedhelp.hlp", 12201002, "Página \"../fora.html\" do tópico 12201002 do arquivo de ajuda "
                                "\"Pedhelp.hlp\" não encontrada em " + d + "."},
      {"", 12201001, "Esta tela não indica arquivo de ajuda (tópico 12201001)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + " " + std::to_string(c.topic));
    const shell::HelpPage page = shell::FindHelpPage(d, c.file, c.topic);
    EXPECT_EQ(page.error, c.error);
    // A result carries either a path or an error, never both or neither.
    EXPECT_EQ(page.path.empty(), !c.error.empty());
  }
  // Lies outside the folder, so remove_all would not reach it.
  fs::remove(dir.parent_path() / "fora.html");
  fs::remove_all(dir);
}

}  // namespace
