#pragma once
// What the shell tests share: the real server on a demo database, the shell options that reach it,
// and helpers to find screens and controls and to answer message boxes.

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
#include "session/SessionFile.h"
#include "shell/Shell.h"
#include "tests/platform/qt/QtTestApp.h"

extern char** environ;

namespace shell_test {

namespace fs = std::filesystem;
namespace qt = vcl::qt;

inline const std::string kServer = PED_BINARY_DIR "/appserver/ped-appserver";
inline const std::string kShell = PED_BINARY_DIR "/shell/ped-shell";
inline const std::string kModule = PED_BINARY_DIR "/package/libPkg_ped05906.so";

// Runs a program to its end; its standard error goes to `err_file` when given.
inline int run_program(const std::vector<std::string>& args, const std::string& err_file = {}) {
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

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A demo database made by the real server program, and that program serving it on a free port:
// on loopback in the clear, or under TLS on every address with the demo's self-signed pair.
class ServerProcess {
 public:
  void Start(const fs::path& dir, bool tls = false) {
    dir_ = dir;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::vector<std::string> init = {kServer, "--init-demo", "--db", Db(), "--session-out", Session(),
                                     "--products", "40"};
    std::vector<std::string> serve = {kServer, "--db", Db(), "--listen", tls ? "0.0.0.0:0" : "127.0.0.1:0"};
    if (tls) {
      for (auto* args : {&init, &serve}) {
        args->insert(args->end(), {"--tls-cert", (dir_ / "server.crt").string(), "--tls-key",
                                   (dir_ / "server.key").string()});
      }
    }
    ASSERT_EQ(run_program(init, (dir_ / "init.log").string()), 0) << read_file(dir_ / "init.log");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const std::string log = (dir_ / "server.log").string();
    std::vector<char*> argv;
    for (std::string& a : serve) argv.push_back(a.data());
    argv.push_back(nullptr);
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
      execv(argv[0], argv.data());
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
  // The demo session as an office installs it for everyone: no password, no operator.
  std::string PasswordlessSession() const {
    session::SessionFile file = session::ReadSessionFile(Session());
    file.password.clear();
    file.operator_code.clear();
    file.port = static_cast<unsigned short>(port_);
    const std::string path = (dir_ / "office.ini").string();
    session::WriteSessionFile(path, file);
    return path;
  }
  std::string Password() const { return session::ReadSessionFile(Session()).password; }
  // Another operator, stored by the server program as an administrator does it.
  void AddOperator(const std::string& code, const std::string& password) const {
    const std::string in = (dir_ / "password.txt").string();
    std::ofstream(in) << password << "\n";
    std::vector<std::string> args = {kServer, "--db", Db(), "--add-operator", code};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string Log() const { return read_file(dir_ / "server.log"); }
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

// The server of the running test suite (each suite starts its own).
inline ServerProcess* server = nullptr;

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

}  // namespace shell_test
