// The server program's configuration file and its log under the journal.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/TSocketConnection.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_server::Child;
using testing_server::PortOf;

class ServerConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestDir("config");
    db_ = (dir_ / "demo.db").string();
    Child init({"--init-demo", "--db", db_, "--products", "40", "--session-out",
                (dir_ / "session.ini").string()});
    ASSERT_EQ(init.Wait(), 0) << init.ReadAllErr();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Config(const std::string& name, const std::string& text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path) << text;
    return path;
  }

  // Runs the program to its end: exit status and standard error.
  static std::pair<int, std::string> Run(std::vector<std::string> args) {
    Child child(std::move(args));
    const std::string err = child.ReadAllErr();
    return {child.Wait(), err};
  }

  fs::path dir_;
  std::string db_;
};

// Every mistake stops the start with the file and the line, never ignored.
TEST_F(ServerConfigTest, AWrongKeyOrValueIsRefusedWithItsFileAndLine) {
  const struct {
    std::string text;
    std::string message;  // after "Arquivo de configuração FILE, linha "
  } cases[] = {
      {"db = " + db_ + "\nthreads = 300\n", "2: valor inválido para threads: \"300\" (deve ser um número de 1 a 256)."},
      {"# comentário\ndb = " + db_ + "\n\nmax-conexoes = 3\n", "4: chave desconhecida \"max-conexoes\"."},
      {"db = " + db_ + "\nlog-level = alto\n", "2: valor inválido para log-level: \"alto\" (deve ser um de: trace, debug, info, warn, warning, error, err, critical, off)."},
      {"db = " + db_ + "\ndb = outro.db\n", "2: a chave db já foi dada na linha 1."},
      {"db = " + db_ + "\ninit-demo = true\n", "2: \"init-demo\" é um comando, não uma configuração do servidor."},
      {"db = " + db_ + "\noperator-may-undo = ADMIN\n", "2: \"operator-may-undo\" é um comando, não uma configuração do servidor."},
      {"listen\n", "1: esperava \"chave = valor\": listen"},
      {"db =\n", "1: a chave db está sem valor."},
      {"[servidor]\ndb = " + db_ + "\n", "1: seções não são usadas; escreva só linhas \"chave = valor\"."},
      {"Max_Frame = 2\n", "1: chave inválida \"Max_Frame\" (o nome da opção sem os traços, em minúsculas: db, listen, tls-cert...)."},
  };
  for (const auto& c : cases) {
    const std::string path = Config("bad.conf", c.text);
    const auto [status, err] = Run({"--config", path});
    EXPECT_EQ(status, 1) << c.text;
    EXPECT_EQ(err, "ped-appserver: Arquivo de configuração " + path + ", linha " + c.message + "\n");
    // Under systemd's ExecCondition the same file fails the unit rather than skipping it.
    EXPECT_EQ(Run({"--config", path, "--check-config"}).first, 255) << c.text;
  }
}

TEST_F(ServerConfigTest, TheFileServesAndTheCommandLineOverridesIt) {
  // The file's port is taken; the command line's free one wins.
  const std::string path = Config("ped.conf", "# o banco do escritório\ndb = \"" + db_ +
                                                  "\"\nlisten = 127.0.0.1:1\nmax-frame = 1\n");
  Child server({"--config", path, "--listen", "127.0.0.1:0"});
  const int port = PortOf(server.ReadLine());
  ASSERT_GT(port, 0);
  vcl::TSocketConnection conn;
  conn.SetHost("127.0.0.1");
  conn.SetPort(port);
  conn.SetServerName("PED05906.rdmOpcioPrBase");
  const session::SessionFile session = session::ReadSessionFile((dir_ / "session.ini").string());
  conn.SetOperator(session.operator_code);
  conn.SetPassword(session.password);
  conn.Open();
  // The file's frame limit holds: a call over 1 MiB ends its connection.
  const std::string big(1100 * 1024, 'x');
  try {
    conn.AppServer().Call("GetPesqItens", {big});
    ADD_FAILURE() << "a call over the file's frame limit was served";
  } catch (const vcl::Exception&) {
  }
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ServerConfigTest, CheckConfigTellsWhetherThereIsADatabaseToServe) {
  const auto with_db = Run({"--config", Config("a.conf", "db = " + db_ + "\n"), "--check-config"});
  EXPECT_EQ(with_db.first, 0) << with_db.second;
  const auto without = Run({"--config", Config("b.conf", "#db = " + db_ + "\nlog-level = info\n"), "--check-config"});
  EXPECT_EQ(without.first, 1);
  EXPECT_NE(without.second.find("nenhum banco configurado (db)"), std::string::npos) << without.second;
  // Off loopback without a certificate the service could never start: the unit fails.
  const auto no_tls = Run({"--config", Config("c.conf", "db = " + db_ + "\nlisten = 0.0.0.0:21190\n"), "--check-config"});
  EXPECT_EQ(no_tls.first, 255);
  EXPECT_NE(no_tls.second.find("exige TLS"), std::string::npos) << no_tls.second;
}

// With standard error read by the journal, a line is its priority and its text: the journal
// stamps the time itself.
TEST_F(ServerConfigTest, UnderTheJournalTheLogHasPrioritiesAndNoTimestamps) {
  // The program's standard error, told (or not) that the journal reads it; what it wrote.
  const auto run = [&](bool journal, const std::string& name) {
    const std::string log = (dir_ / (name + ".log")).string();
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::string("cannot open ") + log;
    // Another stream than this one is the journal of a parent: the terminal's form then.
    const std::string stream = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + (journal ? 0 : 1));
    std::vector<std::string> args = {PED_APPSERVER_PATH, "--db", db_, "--backup", (dir_ / (name + ".db")).string()};
    std::vector<std::string> env = {"JOURNAL_STREAM=" + stream, "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    int status = 0;
    if (rc == 0) ::waitpid(pid, &status, 0);
    std::ifstream in(log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(run(true, "one"), "<6>backup of " + db_ + " written to " + (dir_ / "one.db").string() + "\n");
  const std::string terminal = run(false, "two");
  EXPECT_TRUE(terminal.starts_with("[20")) << terminal;
  EXPECT_NE(terminal.find("[info] backup of"), std::string::npos) << terminal;
}

}  // namespace
