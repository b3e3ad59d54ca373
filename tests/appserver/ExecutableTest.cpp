// Runs the real ped-appserver program: demo creation, serving on a free port, stopping.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/TSocketConnection.h"
#include "net/Tls.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_server::Child;
using testing_server::PortOf;

// Each test works in a directory of its own: InitDemo creates the database and session file there,
// a Child runs the program on them, and Connect logs in as a client would. A test's local Child
// and connection objects are gone before TearDown removes the directory.
class ExecutableTest : public ::testing::Test {
 protected:
  // Only the paths are set here. The database must not exist yet, because --init-demo refuses to
  // run over an existing one.
  void SetUp() override {
    dir_ = test_support::FreshTestDir("exe");
    db_ = (dir_ / "demo.db").string();
    session_ = (dir_ / "session.ini").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the program's exit status and leaves its standard error in init_err_, replaced at each
  // call, so that a failing assertion can print it. The 40 products are the number a later
  // GetProduto must return.
  int InitDemo() {
    Child init({"--init-demo", "--db", db_, "--products", "40", "--session-out", session_,
                "--log-level", "debug"});
    const int rc = init.Wait();
    init_err_ = init.ReadAllErr();
    return rc;
  }

  // Returns a connection already logged in. A refused login leaves Open as an exception, so no
  // half-open connection reaches the caller. The port comes from the running server, not from the
  // session file.
  static std::unique_ptr<vcl::TSocketConnection> Connect(int port, const std::string& op,
                                                         const std::string& password) {
    auto conn = std::make_unique<vcl::TSocketConnection>();
    conn->SetHost("127.0.0.1");
    conn->SetPort(port);
    conn->SetServerName("PED05906.rdmOpcioPrBase");
    conn->SetOperator(op);
    conn->SetPassword(password);
    conn->Open();
    return conn;
  }

  fs::path dir_;
  // db_ is a bare path without the sqlite: prefix, which --db accepts as well.
  std::string db_, session_, init_err_;
};

TEST_F(ExecutableTest, InitDemoWritesAPrivateSessionWhosePasswordLogsIn) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  struct stat st{};
  ASSERT_EQ(::stat(session_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const session::SessionFile s = session::ReadSessionFile(session_);
  // The session file records the default port, while the server below listens on a free one; hence
  // the port is read from the server's own line.
  EXPECT_EQ(s.port, session::kDefaultPort);
  EXPECT_EQ(s.branch, "0001");
  EXPECT_EQ(s.branch_name, "Matriz");
  EXPECT_FALSE(s.fixed_branch);
  EXPECT_EQ(s.mask, "99.99.999;0; ");
  EXPECT_EQ(s.db_url, "sqlite:" + fs::absolute(db_).string());
  EXPECT_GE(s.password.size(), 16u);
  // Checked before the second InitDemo, which replaces init_err_. Even at debug level the
  // generated password must not be printed.
  EXPECT_EQ(init_err_.find(s.password), std::string::npos);

  // A second run must not overwrite the database.
  EXPECT_NE(InitDemo(), 0);

  // Port 0 lets the system choose a free port, so tests running side by side do not collide; the
  // server's first line tells which one it got.
  Child server({"--db", db_, "--listen", "127.0.0.1:0", "--log-level", "debug"});
  const int port = PortOf(server.ReadLine());
  ASSERT_GT(port, 0);
  {
    // These credentials were read before the second --init-demo, so this login also shows that the
    // refused run left the operator's password as it was.
    auto conn = Connect(port, s.operator_code, s.password);
    const vcl::Variant result = conn->AppServer().Call("GetProduto", {s.branch, 3});
    ASSERT_TRUE(result.IsArray());
    EXPECT_EQ(result[0].AsInteger(), 0);
    EXPECT_EQ(vcl::PacketFromVariant(result[1]).Rows.size(), 40u);
    // This attempt produces the "login refused" entry looked for in the log below.
    EXPECT_THROW(Connect(port, s.operator_code, s.password + "x"), vcl::EServerError);
  }
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  // Read after the exit, so the log is complete, shutdown included.
  const std::string log = server.ReadAllErr();
  EXPECT_NE(log.find("login refused"), std::string::npos) << log;
  // The refused password was the right one plus an "x", so this one search would find either of
  // them in the log.
  EXPECT_EQ(log.find(s.password), std::string::npos);
}

TEST_F(ExecutableTest, AddOperatorReadsThePasswordFromStandardInput) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  Child add({"--db", db_, "--add-operator", "MARIA"});
  // The newline ends the input and is not part of the password: the login below gives the same
  // text without it.
  add.Write("Outra-Senha-7\n");
  ASSERT_EQ(add.Wait(), 0) << add.ReadAllErr();

  Child server({"--db", "sqlite:" + db_, "--listen", "127.0.0.1:0"});
  const int port = PortOf(server.ReadLine());
  ASSERT_GT(port, 0);
  EXPECT_TRUE(Connect(port, "MARIA", "Outra-Senha-7")->Connected());
  // SIGINT must end the server as cleanly as SIGTERM does in the other tests, with status 0.
  server.Signal(SIGINT);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ExecutableTest, AddOperatorRefusesAShortOrBlankPassword) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  // Ten spaces are longer than the minimum of 8 yet count as blank, and an empty line gets the
  // message for blank rather than the one for short.
  const struct {
    const char* typed;
    const char* message;
  } cases[] = {
      {"a\n", "A senha do operador deve ter pelo menos 8 caracteres."},
      {"\n", "A senha do operador não pode ficar em branco."},
      {"          \n", "A senha do operador não pode ficar em branco."},
  };
  for (const auto& c : cases) {
    Child add({"--db", db_, "--add-operator", "MARIA"});
    add.Write(c.typed);
    EXPECT_EQ(add.Wait(), 1);
    EXPECT_NE(add.ReadAllErr().find(c.message), std::string::npos) << c.message;
  }
}

// Each logged-in connection holds a thread and a few descriptors: a limit the machine cannot
// hold is refused at start rather than found out under load.
TEST_F(ExecutableTest, AConnectionLimitBeyondTheMachineIsRefused) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  Child server({"--db", db_, "--listen", "127.0.0.1:0", "--max-connections", "100000"});
  // An empty line means that the program ended without announcing a port.
  const std::string line = server.ReadLine();
  EXPECT_EQ(line, "");
  // Should the server start after all, it is stopped here; otherwise the Wait below would never
  // return and the test would hang instead of failing.
  if (!line.empty()) server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(server.ReadAllErr().find("--max-connections 100000 excede o que esta máquina comporta"),
            std::string::npos);
}

// The database holds password hashes: it and its -wal and -shm files are its owner's alone,
// whatever the umask.
TEST_F(ExecutableTest, TheDatabaseFilesAreReadableByTheirOwnerOnly) {
  // Child processes inherit the umask. Under 022 a file created with the usual 0666 ends up as
  // 0644, so a mode of 0600 below can only come from the program's own care. The umask belongs to
  // the whole test process and is put back once the server has been launched.
  const mode_t saved = ::umask(022);
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  const session::SessionFile s = session::ReadSessionFile(session_);
  Child server({"--db", db_, "--listen", "127.0.0.1:0"});
  ::umask(saved);
  const int port = PortOf(server.ReadLine());
  ASSERT_GT(port, 0);
  auto conn = Connect(port, s.operator_code, s.password);  // a session keeps -wal and -shm open
  // The empty suffix stands for the database file itself.
  for (const std::string suffix : {"", "-wal", "-shm"}) {
    struct stat st {};
    // A missing file fails here too, so the loop also proves that the -wal and -shm files exist
    // while the session is open.
    ASSERT_EQ(::stat((db_ + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0777, 0600) << db_ + suffix;
  }
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
}

TEST_F(ExecutableTest, TheFrameLimitIsASettingAndABiggerFrameEndsOnlyThatConnection) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  const session::SessionFile s = session::ReadSessionFile(session_);
  Child server({"--db", db_, "--listen", "127.0.0.1:0", "--max-frame", "1"});
  const int port = PortOf(server.ReadLine());
  ASSERT_GT(port, 0);
  auto big = Connect(port, s.operator_code, s.password);
  // The argument alone is 2 * 1,048,576 = 2,097,152 bytes, over the limit set by --max-frame 1.
  // The client gets a socket error and not a server error: the connection is dropped, not
  // answered.
  EXPECT_THROW(big->AppServer().Call("GetTipoItem", {std::string(2u << 20, 'x')}), vcl::ESocketError);
  EXPECT_FALSE(big->Connected());
  // A new login and an ordinary call show that the server outlived the oversized frame.
  auto other = Connect(port, s.operator_code, s.password);
  EXPECT_EQ(other->AppServer().Call("GetTipoItem", {"006"})[0].AsInteger(), 0);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_NE(server.ReadAllErr().find("connection"), std::string::npos);
}

TEST_F(ExecutableTest, OffLoopbackTheServerDoesNotStartWithoutItsCertificate) {
  const std::string tls_required =
      "ped-appserver: Escutar em 0.0.0.0 exige TLS, pois o endereço não é de loopback: informe o "
      "certificado e a chave do servidor (--tls-cert e --tls-key).";
  const std::string both = "ped-appserver: Informe --tls-cert e --tls-key juntos.";
  // This file is never created. The cases that name it must fail for the missing half of the pair,
  // before anything tries to read it.
  const std::string cert = (dir_ / "server.crt").string();
  // A separate path, since db_ already exists and --init-demo would refuse it for that reason
  // instead.
  const std::string new_db = (dir_ / "novo.db").string();
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  // The last case has no --listen at all: half a pair is refused whatever the address. The second
  // one is off loopback as well, and there the incomplete pair is the error reported.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--db", db_, "--listen", "0.0.0.0:0"}, tls_required},
      {{"--db", db_, "--listen", "0.0.0.0:0", "--tls-cert", cert}, both},
      {{"--init-demo", "--db", new_db, "--listen", "0.0.0.0:0"}, tls_required},
      {{"--init-demo", "--db", new_db, "--tls-key", cert}, both},
  };
  for (const auto& c : cases) {
    Child server(c.args);
    EXPECT_EQ(server.ReadLine(), "");
    EXPECT_EQ(server.Wait(), 1);
    // The whole of standard error is compared, so the refusal must be a single line with nothing
    // logged around it.
    EXPECT_EQ(server.ReadAllErr(), c.message + "\n");
  }
  // The options have to be checked before the demo database is created, or a corrected second run
  // would stop at the leftover file.
  EXPECT_FALSE(fs::exists(new_db)) << "a refused --init-demo left a database behind";
}

TEST_F(ExecutableTest, InitDemoCreatesASelfSignedPairThatTheSessionPins) {
  const std::string cert = (dir_ / "server.crt").string();
  const std::string key = (dir_ / "server.key").string();
  // Neither the certificate nor the key exists yet in the fresh directory; with --init-demo the
  // two options name the files to create.
  Child init({"--init-demo", "--db", db_, "--products", "40", "--session-out", session_,
              "--tls-cert", cert, "--tls-key", key});
  ASSERT_EQ(init.Wait(), 0) << init.ReadAllErr();
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  const session::SessionFile s = session::ReadSessionFile(session_);
  // The client trusts this self-signed certificate by its fingerprint, so the session must carry
  // the one computed from the file itself.
  EXPECT_EQ(s.tls_fingerprint, net::CertificateFileFingerprint(cert));

  // The same address that is refused without a certificate is accepted with the pair.
  Child server({"--db", db_, "--listen", "0.0.0.0:0", "--tls-cert", cert, "--tls-key", key});
  const int port = PortOf(server.ReadLine(), "0.0.0.0");
  ASSERT_GT(port, 0);
  {
    vcl::TSocketConnection conn;
    // Host and TLS settings come from the session file as a real client would take them; only the
    // port differs, being the free one just chosen.
    conn.SetHost(s.host);
    conn.SetPort(port);
    conn.SetServerName("PED05906.rdmOpcioPrBase");
    conn.SetOperator(s.operator_code);
    conn.SetPassword(s.password);
    conn.SetTls({s.tls_ca_file, s.tls_fingerprint});
    conn.Open();
    EXPECT_EQ(conn.AppServer().Call("GetTipoItem", {"006"})[0].AsInteger(), 0);
  }
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(), 0);
  const std::string log = server.ReadAllErr();
  EXPECT_NE(log.find(cert), std::string::npos) << "the log names the certificate served";
  // The header of a PEM key contains these words, so finding them would mean that the key itself
  // had been logged.
  EXPECT_EQ(log.find("PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(log.find(s.password), std::string::npos);
}

// The number of rows a statement counts, on a connection of the test's own.
long long count_rows(const std::string& db_path, const char* sql) {
  sqlite3* db = nullptr;
  // Stays -1 when opening, preparing or stepping fails, which no real count can equal.
  long long n = -1;
  // Opened for writing because the price run test also passes an INSERT through here.
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    // The server may hold a lock on the same file; wait up to 10 seconds for it rather than fail
    // at once.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    // One step is enough even for INSERT ... RETURNING 1: SQLite makes all the changes during the
    // first step, before it hands back the first row, whose value is the 1 the caller expects.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      n = sqlite3_column_int64(st, 0);
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return n;
}

TEST_F(ExecutableTest, AServerKilledDuringAPriceRunKeepsAllOfItsPricesWithTheirJournalOrNone) {
  // So many products make the run long enough to be killed while it is still writing.
  Child init({"--init-demo", "--db", db_, "--products", "100000", "--session-out", session_});
  ASSERT_EQ(init.Wait(), 0) << init.ReadAllErr();
  // Every product gets a composition and a formula at the head office under factor 002.
  ASSERT_EQ(count_rows(db_,
                       "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                       "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT '0001', CDPRODUTO, "
                       "'002', '001', 10, 'PC+MO', 100000 + CAST(CDPRODUTO AS INTEGER) FROM PRODUTO "
                       "WHERE CDNVPRODUTO = '3' RETURNING 1"),
            1);
  const session::SessionFile s = session::ReadSessionFile(session_);
  // Takes the pointer by reference because the test starts two servers in turn, the second
  // replacing the killed one. Returns the port.
  const auto serve = [&](std::unique_ptr<Child>& server) {
    server = std::make_unique<Child>(std::vector<std::string>{"--db", db_, "--listen", "127.0.0.1:0"});
    return PortOf(server->ReadLine());
  };
  std::unique_ptr<Child> server;
  int port = serve(server);
  ASSERT_GT(port, 0);

  const auto marked_list = [&](vcl::TSocketConnection& conn) {
    std::string cost_type = "01", all = "T", factor = "002";
    vcl::TDataPacket list = vcl::PacketFromVariant(
        conn.AppServer().Call("GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3",
                                                  vcl::TCallArg::Ref(cost_type), vcl::TCallArg::Ref(all),
                                                  "", vcl::TCallArg::Ref(factor)})[1]);
    // The first column is the selection mark; "S" on every row puts the whole list into the run.
    for (auto& row : list.Rows) row[0] = "S";
    return vcl::PacketToVariant(list);
  };
  // The bases are left empty and the run then covers both of them, which is why kAll counts two
  // prices for each product. The variables passed by Ref must outlive the call, and they do, since
  // Call returns only when the run has ended.
  const auto run = [&](vcl::TSocketConnection& conn, const vcl::Variant& list) {
    std::string a1, bases = "", factor = "002";
    double a2 = 0;
    return conn.AppServer().Call("GetWhile", {vcl::TCallArg::Ref(a1), vcl::TCallArg::Ref(a2), vcl::Date(),
                                              s.operator_code, vcl::TCallArg::Ref(bases), list, "C",
                                              vcl::TCallArg::Ref(factor)});
  };
  constexpr const char* kPrices = "SELECT count(*) FROM ITEMPRECOBASE";
  // 100,000 products at both price bases, but for the demo's product without a cost.
  constexpr long long kAll = 2 * (100000 - 1);

  {
    auto conn = Connect(port, s.operator_code, s.password);
    // Fetched before the thread starts, so that the price run is the only call in progress when
    // the server is killed.
    const vcl::Variant list = marked_list(*conn);
    // Call blocks until the run ends, so it needs a thread of its own while this one watches the
    // log. The exception has to be caught inside: one that escaped a thread would end the whole
    // test program.
    std::thread call([&] {
      try {
        run(*conn, list);
      } catch (const vcl::Exception&) {
        // The server went away under the call.
      }
    });
    // Killed once the run's writes have reached the log: in the middle of its transaction.
    const fs::path wal = db_ + "-wal";
    // A bound on the wait, so that a run that never fills the log cannot hang the test.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::error_code ec;
    // The log may not exist yet, hence the error_code overloads, which do not throw. The threshold
    // is 4 * 1,048,576 = 4,194,304 bytes.
    while (std::chrono::steady_clock::now() < until &&
           (!fs::exists(wal, ec) || fs::file_size(wal, ec) < (4u << 20))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // SIGKILL cannot be caught, so no shutdown code runs; what survives depends on the database's
    // transaction alone.
    server->Signal(SIGKILL);
    // Wait reports death by a signal as the negative signal number, apart from any exit status.
    EXPECT_EQ(server->Wait(), -SIGKILL);
    // The thread uses conn and list by reference, so it must finish before this block destroys
    // them.
    call.join();
  }

  port = serve(server);
  ASSERT_GT(port, 0);
  // Counted after the restart. The kill may land just after the commit, so 0 and 199,998 are both
  // right; any number between them would be a run stored in part.
  const long long after_kill = count_rows(db_, kPrices);
  EXPECT_TRUE(after_kill == 0 || after_kill == kAll) << after_kill << " prices survived the kill";
  // The run's journal went with it, or stayed whole with it.
  constexpr const char* kEntries = "SELECT count(*) FROM CALCPRECO";
  // The sum over no rows is NULL, which coalesce turns into 0 to match a run that left nothing.
  constexpr const char* kJournalled = "SELECT coalesce(sum(QTPRECO), 0) FROM CALCPRECOBLOCO";
  EXPECT_EQ(count_rows(db_, kEntries), after_kill == 0 ? 0 : 1);
  EXPECT_EQ(count_rows(db_, kJournalled), after_kill);
  {
    auto conn = Connect(port, s.operator_code, s.password);
    // The restarted server must also be able to do the whole run, whatever the killed one left.
    const vcl::Variant result = run(*conn, marked_list(*conn));
    ASSERT_EQ(result[0].AsInteger(), 0) << vcl::VarToStr(result[1]);
    EXPECT_EQ(result[1][0].AsInteger(), kAll);
  }
  // A repeated run replaces the prices, so their number stays at kAll even if the first run
  // survived.
  EXPECT_EQ(count_rows(db_, kPrices), kAll);
  EXPECT_EQ(count_rows(db_, kEntries), after_kill == 0 ? 1 : 2);
  // The journal grows with each run instead: 199,998 when the killed run left nothing, 399,996
  // when it was kept.
  EXPECT_EQ(count_rows(db_, kJournalled), after_kill + kAll);
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0);
}

TEST_F(ExecutableTest, OperatorMayUndoSetsWhetherAnOperatorUndoesOthersRuns) {
  ASSERT_EQ(InitDemo(), 0) << init_err_;
  // The cases run in order on one database, and allowed is the state after each: "yes" grants,
  // "no" takes back, and the two refused commands must leave that 0 alone.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;  // in standard error
    long long allowed;    // ADMIN's permission afterwards
  } cases[] = {
      {{"ADMIN", "yes"}, 0, "", 1},
      {{"ADMIN", "no"}, 0, "", 0},
      {{"NINGUEM", "yes"}, 1, "Operador NINGUEM não cadastrado.", 0},
      {{"ADMIN", "talvez"}, 1, "--operator-may-undo ADMIN espera yes ou no, não \"talvez\".", 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"--db", db_, "--operator-may-undo"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Child command(args);
    EXPECT_EQ(command.Wait(), c.status) << c.args[1];
    // An empty message is found in any text, so for the successful cases only the status and the
    // stored permission count.
    EXPECT_NE(command.ReadAllErr().find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(count_rows(db_, "SELECT count(*) FROM PERMOPERADOR WHERE CDOPERADOR = 'ADMIN' AND "
                              "IDESTORNAOUTROS = 'S'"),
              c.allowed)
        << c.args[1];
  }
}

TEST_F(ExecutableTest, AnUnsupportedOrUnreachableDatabaseIsRefusedClearly) {
  // No demo database is needed: each address is refused while it is being opened. The password
  // appears in both PostgreSQL forms, URL and keyword list, as each has to be hidden.
  const struct {
    const char* url;
    const char* message;
  } cases[] = {
      {"mysql:host=localhost", "Tipo de banco não suportado: mysql."},
      // Nothing listens there; the password given is never shown.
      {"postgresql://ped:segredo-42@/ped?host=/nao/existe&port=1",
       "Não foi possível abrir o banco postgresql:"},
      {"postgresql:host=/nao/existe port=1 dbname=ped password=segredo-42",
       "Não foi possível abrir o banco postgresql:"},
  };
  for (const auto& c : cases) {
    Child server({"--db", c.url});
    EXPECT_EQ(server.Wait(), 1) << c.url;
    const std::string err = server.ReadAllErr();
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Searching for part of the password also catches one that is cut short in the message.
    EXPECT_EQ(err.find("segredo"), std::string::npos) << err;
  }
}

}  // namespace
