// A clerk's login: the login window of a session without a password, the ticket the shell keeps
// in its place, and "Trocar Operador".
#include <QAction>
#include <QLabel>

#include "framework/Morvala.h"
#include "shell/Login.h"
#include "shell/LoginWindow.h"
#include "tests/shell/ShellSteps.h"

namespace {

using namespace shell_test;
namespace fs = std::filesystem;

const QString kRefused = QString::fromUtf8("Operador ou senha inválidos.");

class LoginShellTest : public ShellSteps {
 protected:
  // Once the login window shows, `act` runs with it (inside its own loop).
  static QTimer* WhenLoginShows(std::function<void(shell::LoginWindow&)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
      auto* login = dynamic_cast<shell::LoginWindow*>(QApplication::activeModalWidget());
      if (login == nullptr || !login->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      act(*login);
    });
    poll->start();
    return poll;
  }
  static QLineEdit* Edit(shell::LoginWindow& login, const char* name) {
    return login.findChild<QLineEdit*>(name);
  }
  // Keys into the window's focused box, as a user types them.
  static void Type(QWidget& window, const QString& text) { QTest::keyClicks(window.focusWidget(), text); }
  static void Press(QWidget& window, Qt::Key key) { QTest::keyClick(window.focusWidget(), key); }
};

// What the server answers is shown as text, whatever it holds.
TEST_F(LoginShellTest, TheServersAnswerIsShownAsPlainText) {
  const QString answer = "<b>Servidor</b> <a href='x'>ocupado</a>";
  shell::LoginWindow login("<i>h</i>:1", "ADMIN",
                           [&](const std::string&, std::string&) { return answer.toStdString(); });
  login.show();
  Edit(login, "edtSenha")->setFocus();
  Type(login, "uma senha qualquer");
  Press(login, Qt::Key_Return);
  EXPECT_EQ(login.Message(), answer);
  for (const char* name : {"lblMensagem", "lblServidor"}) {
    auto* label = login.findChild<QLabel*>(name);
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
  }
}

TEST_F(LoginShellTest, TheLoginWipesThePasswordAndHandsBackATicket) {
  session::SessionFile where = session::ReadSessionFile(server->Session());
  where.port = static_cast<unsigned short>(server->Port());
  for (const std::string& typed : {server->Password() + "-errada", server->Password()}) {
    // Longer than the string's own small buffer: the bytes live where the test can look.
    std::string password = typed + std::string(40, '#');
    password.resize(typed.size());
    const char* bytes = password.data();
    const std::size_t size = password.size();
    const shell::LoginResult result = shell::LogIn(where, "ADMIN", password);
    EXPECT_TRUE(password.empty());
    EXPECT_EQ(std::string(bytes, size), std::string(size, '\0')) << "the password is still in memory";
    if (typed == server->Password()) {
      EXPECT_TRUE(result.accepted) << result.message;
      EXPECT_GE(result.ticket.size(), 32u);
    } else {
      EXPECT_FALSE(result.accepted);
      EXPECT_EQ(result.message, kRefused.toStdString());
    }
  }
}

// A session without a password asks for one; a refusal shows in the window, the next try goes
// in, and the screens then log in with the ticket alone.
TEST_F(LoginShellTest, ASessionWithoutPasswordLogsInThroughTheLoginWindow) {
  shell::ShellOptions options = Options();
  options.session_path = server->PasswordlessSession();
  shell::Shell app(options);
  QString refusal, password_left;
  bool operator_first = false;
  WhenLoginShows([&](shell::LoginWindow& login) {
    operator_first = login.focusWidget() == Edit(login, "edtOperador");
    Type(login, "ADMIN");
    Press(login, Qt::Key_Tab);
    Type(login, "senha-errada");
    Press(login, Qt::Key_Return);
    refusal = login.Message();
    password_left = Edit(login, "edtSenha")->text();
    // The focus is back in the emptied password for the next try.
    Type(login, QString::fromStdString(server->Password()));
    Press(login, Qt::Key_Return);
  });
  ASSERT_TRUE(app.Start()) << app.Error();
  EXPECT_TRUE(operator_first) << "the window opens in the operator box";
  EXPECT_EQ(refusal, kRefused);
  EXPECT_EQ(password_left, "");
  EXPECT_EQ(Morvala::Operador(), "ADMIN");
  EXPECT_EQ(Morvala::OperatorPassword(), "") << "the shell kept the password";
  EXPECT_FALSE(Morvala::LoginTicket().empty());
  EXPECT_NE(app.Window().StatusText().toStdString().find("Operador: ADMIN"), std::string::npos);
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  EXPECT_NE(Composition(), nullptr);
  EXPECT_EQ(server->Log().find(server->Password()), std::string::npos);
}

TEST_F(LoginShellTest, EscapeLeavesTheShellBeforeAnythingLoads) {
  shell::ShellOptions options = Options();
  options.session_path = server->PasswordlessSession();
  shell::Shell app(options);
  WhenLoginShows([&](shell::LoginWindow& login) { Press(login, Qt::Key_Escape); });
  EXPECT_FALSE(app.Start());
  EXPECT_TRUE(app.LeftAtLogin());
  EXPECT_EQ(app.Error(), "");
  EXPECT_EQ(app.Module(), nullptr);

  // Unattended, nobody could type: the run says so instead of waiting.
  options.screenshot = (fs::temp_directory_path() / "ped-login-shot.png").string();
  shell::Shell unattended(options);
  EXPECT_FALSE(unattended.Start());
  EXPECT_NE(unattended.Error().find("não tem senha"), std::string::npos) << unattended.Error();
}

TEST_F(LoginShellTest, TrocarOperadorClosesTheScreensAndLogsInAsSomeoneElse) {
  server->AddOperator("CAIXA1", "Senha-Do-Caixa-1");
  shell::Shell app(Options());
  ASSERT_NE(OpenComposition(app), nullptr);
  QString filled;
  WhenLoginShows([&](shell::LoginWindow& login) {
    filled = Edit(login, "edtOperador")->text();
    QLineEdit* op = Edit(login, "edtOperador");
    op->setFocus();
    op->selectAll();
    Type(login, "CAIXA1");
    Press(login, Qt::Key_Tab);
    Type(login, "Senha-Do-Caixa-1");
    Press(login, Qt::Key_Return);
  });
  app.Window().SwitchOperatorAction().trigger();
  qt_testing::Settle();
  EXPECT_EQ(filled, "ADMIN");
  EXPECT_EQ(Composition(), nullptr) << "the screens were closed first";
  EXPECT_EQ(Morvala::Operador(), "CAIXA1");
  EXPECT_EQ(Morvala::OperatorPassword(), "");
  EXPECT_NE(app.Window().StatusText().toStdString().find("Operador: CAIXA1"), std::string::npos)
      << app.Window().StatusText().toStdString();
  ASSERT_TRUE(app.LaunchDefault()) << app.Error();
  EXPECT_NE(server->Log().find("operator 'CAIXA1' logged in to PED05906.rdmOpcioPrBase"), std::string::npos);

  // Escape keeps whoever is logged in.
  WhenLoginShows([&](shell::LoginWindow& login) { Press(login, Qt::Key_Escape); });
  EXPECT_FALSE(app.SwitchOperator());
  EXPECT_EQ(Morvala::Operador(), "CAIXA1");
}

TEST(SessionPathTest, TheUsersSessionWinsAndTheSystemsStandsInForIt) {
  const fs::path dir = fs::temp_directory_path() / ("ped-session-path-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string user = (dir / "user.ini").string();
  const std::string system = (dir / "system.ini").string();
  EXPECT_EQ(shell::ChooseSessionPath(user, system), user) << "neither: the user's is the error";
  std::ofstream(system) << "[server]\n";
  EXPECT_EQ(shell::ChooseSessionPath(user, system), system);
  std::ofstream(user) << "[server]\n";
  EXPECT_EQ(shell::ChooseSessionPath(user, system), user);
  fs::remove_all(dir);
}

}  // namespace
