#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QtTest/QTest>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Mask.h"
#include "platform/StdCtrls.h"
#include "platform/qt/GridView.h"
#include "shell/Shell.h"
#include "tests/platform/qt/QtTestApp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace qt = vcl::qt;

const std::string kServer = PED_BINARY_DIR "/appserver/ped-appserver";
const std::string kShell = PED_BINARY_DIR "/shell/ped-shell";
const std::string kModule = PED_BINARY_DIR "/package/libPkg_ped05906.so";

// Runs a program to its end; its standard error goes to `err_file` when given.
int run_program(const std::vector<std::string>& args, const std::string& err_file = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!err_file.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A demo database made by the real server program, and that program serving it on a free port.
class ServerProcess {
 public:
  void Start(const fs::path& dir) {
    dir_ = dir;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(run_program({kServer, "--init-demo", "--db", Db(), "--session-out", Session(), "--products", "40"},
                         (dir_ / "init.log").string()),
              0)
        << read_file(dir_ / "init.log");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string log = (dir_ / "server.log").string();
    const std::string db = Db();
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // The server goes with the test program, even when a test crashes.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (err >= 0) dup2(err, 2);
      execl(kServer.c_str(), kServer.c_str(), "--db", db.c_str(), "--listen", "127.0.0.1:0",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char ch = 0;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    ASSERT_EQ(line.rfind("listening on ", 0), 0u) << line << read_file(log);
    port_ = std::stoi(line.substr(line.rfind(':') + 1));
  }
  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
    fs::remove_all(dir_);
  }
  std::string Db() const { return (dir_ / "demo.db").string(); }
  std::string Session() const { return (dir_ / "session.ini").string(); }
  int Port() const { return port_; }

  // Item codes stored for a product at branch 0001, factor 001.
  std::vector<std::string> StoredItems(const std::string& product) const {
    std::vector<std::string> codes;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return codes;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT CDITFORPRECO FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND CDPRODUTO = ?1 "
                       "AND CDFATPRECO = '001' ORDER BY CDITFORPRECO",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, product.c_str(), -1, SQLITE_TRANSIENT);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      codes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return codes;
  }

  // Runs one statement on the served database (for a test that breaks and mends it).
  void Execute(const std::string& statement) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error);
    const std::string detail = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << detail;
  }

  // Cost-type names in the order the server lists them.
  std::vector<std::string> CostTypes() const {
    std::vector<std::string> names;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(Db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT NMTIPOCUSTO FROM TIPOCUSTO ORDER BY NRTIPOCUSTO", -1, &st, nullptr);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return names;
  }

 private:
  fs::path dir_;
  pid_t pid_ = 0;
  int port_ = 0;
};

ServerProcess* server = nullptr;

class ShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qt_testing::App();
    shell::ApplyLook();
    server = new ServerProcess;
    server->Start(fs::temp_directory_path() / ("ped-shell-test-" + std::to_string(getpid())));
  }
  static void TearDownTestSuite() {
    server->Stop();
    delete server;
    server = nullptr;
  }

  shell::ShellOptions Options() const {
    shell::ShellOptions o;
    o.session_path = server->Session();
    o.module_path = kModule;
    o.port = server->Port();
    return o;
  }

  static vcl::TCustomForm* Composition() {
    for (vcl::TCustomForm* f : vcl::Application().Forms()) {
      if (f->Caption() == "Composição de Preço Opcional") return f;
    }
    return nullptr;
  }

  template <class T>
  static T& Control(vcl::TCustomForm& form, const std::string& name) {
    auto* c = dynamic_cast<T*>(form.FindComponent(name));
    if (!c) throw std::runtime_error("no control " + name);
    return *c;
  }

  // Answers the next message box with its first button, keeping its text.
  static void AnswerNextBox(std::string& text) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &text] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      poll->stop();
      poll->deleteLater();
      text = box->text().toStdString();
      box->buttons().front()->click();
    });
    poll->start();
  }
};

TEST_F(ShellTest, TheCompositionScreenOpensAsAChildOfTheMainWindow) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Initialized);
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  EXPECT_EQ(app.Module()->State(), shell::ModuleState::Running);
  qt_testing::Settle();

  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(app.Backend().WindowOf(*form));
  ASSERT_NE(sub, nullptr) << "the screen is an MDI child";
  EXPECT_TRUE(app.Window().MdiArea().subWindowList().contains(sub));
  EXPECT_EQ(sub->windowTitle(), QString::fromUtf8("Composição de Preço Opcional"));
  auto* code = qobject_cast<QLabel*>(app.Backend().WidgetOf(Control<vcl::TLabel>(*form, "lblCodTela")));
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->text(), "PED05906");

  auto& branch = Control<vcl::TMaskEdit>(*form, "medCdFilial");
  auto* branch_box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(branch));
  ASSERT_NE(branch_box, nullptr);
  EXPECT_EQ(branch_box->text().trimmed(), "0001");
  EXPECT_EQ(form->ActiveControl(), &branch);
  EXPECT_EQ(branch_box->window()->focusWidget(), branch_box) << "the Qt focus is in the branch box";

  auto* costs = qobject_cast<QComboBox*>(app.Backend().WidgetOf(Control<vcl::TComboBox>(*form, "cbbTipoCust")));
  ASSERT_NE(costs, nullptr);
  std::vector<std::string> shown;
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
  ASSERT_TRUE(app.Start()) << app.Error();
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  qt_testing::Settle();
  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr);
  auto& branch = Control<vcl::TMaskEdit>(*form, "medCdFilial");
  auto* box = qobject_cast<QLineEdit*>(app.Backend().WidgetOf(branch));
  ASSERT_NE(box, nullptr);

  QTest::keyClick(box, Qt::Key_End);
  for (int i = 0; i < 4; ++i) QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, "zz9");
  EXPECT_EQ(branch.Text(), "ZZ9") << "the mask puts letters in upper case";
  EXPECT_EQ(box->text().trimmed(), "ZZ9");

  std::string message;
  AnswerNextBox(message);
  QTest::keyClick(box, Qt::Key_Tab);
  qt_testing::Settle();
  EXPECT_EQ(message, "Filial não cadastrada.");
  EXPECT_EQ(form->ActiveControl(), &branch);
  EXPECT_EQ(box->window()->focusWidget(), box);
}

TEST_F(ShellTest, AFullEditGoesThroughTheRealWidgets) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  qt_testing::Settle();
  vcl::TCustomForm* form = Composition();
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
  QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
  qt_testing::Settle();
  ASSERT_GT(products->model()->rowCount(), 1) << "the products of the branch are listed";
  EXPECT_FALSE(products->model()->index(0, 2).data().toString().isEmpty());
  EXPECT_EQ(products->model()->headerData(2, Qt::Horizontal).toString(), "Nome");

  const QRect second = products->visualRect(products->model()->index(1, 2));
  QTest::mouseClick(products->viewport(), Qt::LeftButton, {}, second.center());
  qt_testing::Settle();
  EXPECT_EQ(products->currentIndex().row(), 1);
  auto* name = qobject_cast<QLabel*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "dbtNome")));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), products->model()->index(1, 2).data().toString())
      << "the footer shows the current product";

  // A new item: the tool bar's insert, the code typed in its cell, Tab to the percentage, confirm.
  auto* items = dynamic_cast<qt::GridView*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "dbgItens")));
  ASSERT_NE(items, nullptr);
  const int before = items->model()->rowCount();
  QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(items->model()->index(0, 0)).center());
  qt_testing::Settle();
  auto* insert = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "sbtIncluir")));
  ASSERT_NE(insert, nullptr);
  ASSERT_TRUE(insert->isEnabled());
  QTest::mouseClick(insert, Qt::LeftButton);
  qt_testing::Settle();
  ASSERT_EQ(items->model()->rowCount(), before + 1);
  const int fresh = items->currentIndex().row();
  QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualRect(items->model()->index(fresh, 0)).center());
  qt_testing::Settle();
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
  EXPECT_EQ(row, QStringList({"004", "Embalagem", "2,5"}));
  EXPECT_FALSE(items->Editor()->isVisible());
  EXPECT_EQ(server->StoredItems("0000000002"), (std::vector<std::string>{"001", "002", "004"}));

  const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "composition-products.png";
  fs::remove(shot);
  ASSERT_TRUE(app.SaveScreenshot(shot.string())) << app.Error();
  EXPECT_TRUE(fs::exists(shot));
}

TEST_F(ShellTest, AModalScreenOpensAsADialogAndClosesBackToTheComposition) {
  shell::Shell app(Options());
  ASSERT_TRUE(app.Start()) << app.Error();
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  qt_testing::Settle();
  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr);
  auto* calc = qobject_cast<QToolButton*>(app.Backend().WidgetOf(Control<vcl::TControl>(*form, "sbtCalcPrec")));
  ASSERT_NE(calc, nullptr);
  ASSERT_TRUE(calc->isEnabled());

  QString title;
  bool modal = false;
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &title, &modal] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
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
         o.module_path = PED_BINARY_DIR "/platform/libped_platform.so";
       }, "não exporta Pkg_ped05906_Initialize"},
  };
  for (const Case& c : cases) {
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
  server->Execute("ALTER TABLE TIPOCUSTO RENAME TO TIPOCUSTO_FORA");
  // A box shown by the screen itself would wait for a user: unattended, it is only noted.
  app.Backend().unattended = true;
  const bool launched = app.LaunchDefault();
  app.Backend().unattended = false;
  server->Execute("ALTER TABLE TIPOCUSTO_FORA RENAME TO TIPOCUSTO");
  EXPECT_FALSE(launched);
  EXPECT_EQ(app.Error(),
            "Não foi possível abrir a Composição de Preço Opcional: Falha interna do servidor ao "
            "executar GetTiposCusto.");
  qt_testing::Settle();
  vcl::TCustomForm* form = Composition();
  ASSERT_NE(form, nullptr) << "the window stays, its first activation still to do";
  auto& costs = Control<vcl::TComboBox>(*form, "cbbTipoCust");
  EXPECT_TRUE(costs.Items().empty());

  // The user comes back to the window: its first activation runs again, now in full.
  vcl::Dispatch([] { vcl::Application().SetActiveForm(vcl::Application().MainForm()); });
  app.Window().CompositionAction().trigger();
  qt_testing::Settle();
  EXPECT_EQ(Composition(), form);
  EXPECT_EQ(costs.Items(), server->CostTypes());
  app.Shutdown();
}

TEST_F(ShellTest, TheScreenshotRunSavesThePictureAndFailsLoudly) {
  const fs::path shot = fs::path(PED_BINARY_DIR) / "tests" / "shell" / "ped-shell-screenshot.png";
  fs::remove(shot);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string err = (fs::path(PED_BINARY_DIR) / "tests" / "shell" / "ped-shell-screenshot.err").string();
  ASSERT_EQ(run_program({kShell, "--session", server->Session(), "--port", std::to_string(server->Port()),
                        "--module", kModule, "--screenshot", shot.string()},
                       err),
            0)
      << read_file(err);
  const std::string png = read_file(shot);
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");

  const fs::path none = shot.parent_path() / "ped-shell-no-server.png";
  fs::remove(none);
  EXPECT_NE(run_program({kShell, "--session", server->Session(), "--port", "1", "--module", kModule,
                        "--screenshot", none.string()},
                       err),
            0);
  EXPECT_FALSE(fs::exists(none));
  EXPECT_NE(read_file(err).find("Não foi possível abrir a Composição de Preço Opcional"), std::string::npos)
      << read_file(err);
}

}  // namespace
