// CadastroAutomatico on the server: bounds that are no tree codes, the item and formula rules
// that every product of the range must keep, and a registration killed half-way.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "tests/appserver/ServerFixture.h"

namespace {

using testing_server::FailureOf;
using testing_server::Payload;
using vcl::TCallArg;
using vcl::Variant;

// The stored rows of one branch, as "product/factor/item=percent formula #seq", to compare
// whole before and after a refused run.
std::vector<std::string> Snapshot(soci::session& db) {
  // Each row is folded into one string so that a plain vector comparison covers every selected
  // column. The coalesce is needed because joining text with NULL gives NULL. The counter rows
  // from SEQUENCIA show a refused run that still used up numbers, and the ORDER BY makes two reads
  // comparable.
  soci::rowset<std::string> rows =
      (db.prepare << "SELECT CDPRODUTO || '/' || CDFATPRECO || '/' || CDITFORPRECO || '=' || "
                     "VRPEFORMPREC || ' ' || coalesce(DSFORMCALCPRECO, 'NULL') || ' #' || "
                     "NRSEQFORMPRECOPCIO FROM FORMPRECOPCIO "
                     "UNION ALL SELECT 'sequence ' || NRULTIMO FROM SEQUENCIA ORDER BY 1");
  return {rows.begin(), rows.end()};
}

class RegistrationServerTest : public testing_server::ConnectedServerTest {
 protected:

  // The arguments bound with TCallArg::Ref are taken by value, so the call works on copies local
  // to this method. An empty formula_product makes an item run; the formula runs name a product
  // and its factor and pass an empty item and percent 0.
  Variant Register(std::string first, std::string last, const std::string& item, double percent,
                   std::string factor = "001", std::string formula_product = "",
                   const std::string& formula_factor = "") {
    std::string level = "3";
    return conn_->AppServer().Call(
        "CadastroAutomatico",
        {"0001", TCallArg::Ref(level), TCallArg::Ref(first), TCallArg::Ref(last), item, percent,
         TCallArg::Ref(formula_product), TCallArg::Ref(factor), formula_factor});
  }

  // The refusal of a run that must leave the database exactly as it was.
  std::string Refused(const std::function<Variant()>& run) {
    auto db = Db();
    // The run comes in as a function so that this first snapshot can be read before the server is
    // called; passing its result would be too late.
    const auto before = Snapshot(*db);
    const std::string message = FailureOf(run());
    EXPECT_EQ(Snapshot(*db), before) << message;
    return message;
  }

};

TEST_F(RegistrationServerTest, BoundsThatAreNoTreeCodesOfTheLastLevelAreRefused) {
  struct Case {
    std::string first, last, message;
  };
  // In the first four rows the bounds stand in text order, so the order rule cannot be what
  // refuses them: "10" is too short and "10100033" has eight digits instead of seven. The fifth
  // has two valid codes in the wrong order.
  const Case cases[] = {
      {"' OR 1=1 --", "9999999",
       "Produto inicial inválido: \"' OR 1=1 --\" não é um código de produto do último nível."},
      {"1010001", "1010003' OR '1'='1",
       "Produto final inválido: \"1010003' OR '1'='1\" não é um código de produto do último "
       "nível."},
      {"10", "1010003",
       "Produto inicial inválido: \"10\" não é um código de produto do último nível."},
      {"1010001", "10100033",
       "Produto final inválido: \"10100033\" não é um código de produto do último nível."},
      {"1010003", "1010001", "Produto inicial deve ser menor ou igual ao produto final."},
      {"", "1010001", "Produto inicial e final devem ser informados."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " .. " + c.last);
    EXPECT_EQ(Refused([&] { return Register(c.first, c.last, "004", 3); }), c.message);
  }
  // The mask's separators are no part of the code.
  EXPECT_EQ(Payload(Register("10.10.001", "10.10.002", "004", 3)).AsInteger(), 2);
}

TEST_F(RegistrationServerTest, EveryProductKeepsTheItemRulesOrNothingIsWritten) {
  // Products 21 to 25 (1050001 ...) carry the discount 006 at 7, 5, 6, 7, 5 under factor 001;
  // the total a product may reach counts its discounts under every factor.
  struct Case {
    std::string name, first, last, item;
    double percent;
    std::string factor, message;  // "" when the run passes
  };
  // The rows run in order on one database. Discount 95 on product 21 gives 7 + 95 = 102, which is
  // refused. Discount -3 gives a total of -3 on product 20, but 7 - 3 = 4 on product 21, so that
  // run passes and stays stored under factor 002. The last row then makes 100 - 3 = 97; counting
  // the old 7 as well would give 104.
  const Case cases[] = {
      {"ordinary item over 100", "1010001", "1010003", "004", 100.5, "001",
       "Produto 1010001 (Parafuso 000001): percentual deve estar entre 1% e 100%."},
      {"ordinary item below 0", "1010001", "1010003", "004", -2, "001",
       "Produto 1010001 (Parafuso 000001): percentual deve estar entre 1% e 100%."},
      {"discount total over 100 under another factor", "1010001", "1050005", "006", 95, "002",
       "Produto 1050001 (Mangueira 000021): total do percentual de desconto deve estar entre 1% e 100%"},
      {"negative discount where no discount is stored", "1040005", "1050001", "006", -3, "002",
       "Produto 1040005 (Válvula 000020): total do percentual de desconto deve estar entre 1% e "
       "100%"},
      {"negative discount on a stored total", "1050001", "1050005", "006", -3, "002", ""},
      {"the item's own old value left out", "1050001", "1050005", "006", 100, "001", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.message.empty()) {
      EXPECT_EQ(Payload(Register(c.first, c.last, c.item, c.percent, c.factor)).AsInteger(), 5);
    } else {
      EXPECT_EQ(Refused([&] { return Register(c.first, c.last, c.item, c.percent, c.factor); }),
                c.message);
    }
  }
}

TEST_F(RegistrationServerTest, AFormulaGoesOnlyOntoProductsWhoseItemsItFits) {
  // Product 2 gets a third item, which the formula of product 1 does not use.
  ASSERT_EQ(Payload(Register("1010002", "1010002", "004", 2)).AsInteger(), 1);
  // Product 1 comes first and fits its own formula, so the refusal at product 2 also shows that
  // nothing is written for the products before it.
  EXPECT_EQ(Refused([&] { return Register("1010001", "1010003", "", 0, "001", "0000000001", "001"); }),
            "Produto 1010002 (Porca 000002), fórmula \"PC+MO+FR\": Todos os itens de composição "
            "devem ser utilizados na fórmula.");
  // The formula of product 21 names IM and DC, which product 20 lacks.
  EXPECT_EQ(Refused([&] { return Register("1040005", "1050002", "", 0, "001", "0000000021", "001"); }),
            "Produto 1040005 (Válvula 000020), fórmula \"PC+IM-DC\": Item de Composição não "
            "cadastrado.");

  // Where the items fit, every product with items gets it; products without items are left.
  std::string factor = "001";
  Payload(conn_->AppServer().Call("SetUpdFormPreco", {"0001", "0000000021", "PC*2+IM-DC",
                                                      TCallArg::Ref(factor)}));
  EXPECT_EQ(Payload(Register("1050001", "1110005", "", 0, "001", "0000000021", "001")).AsInteger(), 5);
  auto db = Db();
  int with_formula = 0;
  *db << "SELECT count(*) FROM FORMPRECOPCIO WHERE DSFORMCALCPRECO = 'PC*2+IM-DC'",
      soci::into(with_formula);
  // Five products with two items each: the formula is kept on every item row, so the run's answer
  // of 5 corresponds to 10 rows here.
  EXPECT_EQ(with_formula, 10);
}

TEST_F(RegistrationServerTest, AFormulaThePriceRunCannotReadIsNeverSpread) {
  // Written by another tool onto product 1's items; the formula search still offers them.
  struct Case {
    std::string formula, message;
  };
  // The first has a decimal point where formulas use a comma, the second names item MO again in
  // lower case, and the third ends in a space.
  const Case cases[] = {
      {"PC*1.5+MO+FR", "Fórmula inválida."},
      {"PC+MO+FR+mo", "Item de Composição não cadastrado."},
      {"PC+MO+FR ", "Fórmula inválida."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    *Db() << "UPDATE FORMPRECOPCIO SET DSFORMCALCPRECO = :d WHERE CDPRODUTO = '0000000001'", soci::use(c.formula);
    bool offered = false;
    for (const auto& row : vcl::PacketFromVariant(Payload(conn_->AppServer().Call("GetPesqForm", {"0001"}))).Rows) {
      offered = offered || (row[3].AsString() == "0000000001" && row[2].AsString() == c.formula);
    }
    EXPECT_TRUE(offered);
    EXPECT_EQ(Refused([&] { return Register("1010001", "1010003", "", 0, "001", "0000000001", "001"); }),
              "Produto 1010001 (Parafuso 000001), fórmula \"" + c.formula + "\": " + c.message);
  }
}

// ---- the real program, killed during a registration of 100,000 products ----------------------

class Server {
 public:
  // Starts the program as a child with its output on a pipe. Port 0 lets the system choose a free
  // port, so the constructor waits for the line that reports it and returns only once the port is
  // known.
  explicit Server(const std::string& db) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      // The server goes with the test program, even when a test crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(PED_APPSERVER_PATH, PED_APPSERVER_PATH, "--db", db.c_str(), "--listen",
              "127.0.0.1:0", "--log-level", "off", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Reads one byte at a time up to the newline, waiting at most 60 seconds for each. The read
    // also ends when the child exits, because the parent has closed its own write end; if the
    // program cannot be started, the line stays empty and the check below throws.
    std::string line;
    char c = 0;
    pollfd p{out[0], POLLIN, 0};
    while (::poll(&p, 1, 60000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (!line.starts_with("listening on ") || colon == std::string::npos) {
      throw std::runtime_error("server did not start: " + line);
    }
    port_ = std::stoi(line.substr(colon + 1));
  }
  ~Server() { Kill(); }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return port_; }
  // SIGKILL leaves the server no chance to finish or roll back, and waitpid returns only once it
  // is gone, so the caller can then inspect the database.
  void Kill() {
    // Makes a second call, such as the destructor's after an explicit Kill, do nothing. It also
    // keeps -1 away from kill(), which would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

class RegistrationKillTest : public ::testing::Test {
 protected:
  static constexpr int kProducts = 100000;

  void SetUp() override {
    dir_ = testing_server::FreshTestDir("registration-kill");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "big.db").string());
    db_ = database_->Url();
    appserver::InitCrypto();
    auto sql = database_->Open();
    appserver::ApplySchema(*sql);
    appserver::FillDemoData(*sql, kProducts);
    appserver::SaveOperator(*sql, testing_server::kOperator, "Operador", testing_server::kPassword);
  }
  void TearDown() override {
    database_.reset();
    std::filesystem::remove_all(dir_);
  }

  // The whole catalogue gets item 004 under factor 002.
  static Variant RegisterAll(int port) {
    vcl::TSocketConnection conn;
    conn.SetHost("127.0.0.1");
    conn.SetPort(port);
    conn.SetServerName(appserver::kRdmOpcioPrBase);
    conn.SetOperator(testing_server::kOperator);
    conn.SetPassword(testing_server::kPassword);
    conn.Open();
    std::string level = "3", first = "1010001", last = "9999999", product, factor = "002";
    return conn.AppServer().Call(
        "CadastroAutomatico", {"0001", TCallArg::Ref(level), TCallArg::Ref(first),
                               TCallArg::Ref(last), "004", 2.5, TCallArg::Ref(product),
                               TCallArg::Ref(factor), ""});
  }

  long long Registered() const {
    auto sql = database_->Open();
    long long rows = 0;
    *sql << "SELECT count(*) FROM FORMPRECOPCIO WHERE CDFATPRECO = '002' AND CDITFORPRECO = '004'",
        soci::into(rows);
    if (!test_db::OnPostgresql()) {
      std::string integrity;
      *sql << "PRAGMA integrity_check", soci::into(integrity);
      EXPECT_EQ(integrity, "ok");
    }
    return rows;
  }

  // Whether the server is writing the run by now: its pages reach SQLite's log, or PostgreSQL
  // runs its insert.
  std::function<bool()> Writing() const {
    if (!test_db::OnPostgresql()) {
      const std::string wal = db_ + "-wal";
      const auto wal_size = [wal] {
        std::error_code ec;
        const auto size = std::filesystem::file_size(wal, ec);
        return ec ? std::uintmax_t{0} : size;
      };
      // idle is the log size when Writing is called, so that call must come before the run starts.
      // From an idle size of 0 the answer turns true above 65,536 bytes, so a few stray pages do
      // not count as the run.
      return [wal_size, idle = wal_size()] { return wal_size() > idle + 64 * 1024; };
    }
    // A std::function must be copyable, so the lambda holds the session through a shared_ptr,
    // which also keeps it open between polls.
    std::shared_ptr<soci::session> sql = database_->Open();
    return [sql] {
      long long running = 0;
      *sql << "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
              "state = 'active' AND query LIKE 'INSERT INTO FORMPRECOPCIO%'",
          soci::into(running);
      return running > 0;
    };
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::string db_;
};

TEST_F(RegistrationKillTest, AKilledRegistrationLeavesAllOrNothing) {
  {
    Server server(db_);
    const std::function<bool()> writing = Writing();
    auto run = std::async(std::launch::async, [port = server.Port()] {
      try {
        RegisterAll(port);
      } catch (const vcl::Exception&) {
        // The connection dies with the server.
      }
    });
    // Killed once the run is writing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Stops early when the run has already ended, or after 60 seconds. A kill that comes after the
    // run is no failure: the count is then kProducts, which is accepted below.
    while (!writing() && std::chrono::steady_clock::now() < deadline &&
           run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The kill has to precede get(): waiting first would let the run complete.
    server.Kill();
    run.get();
  }
  const long long after_kill = Registered();
  EXPECT_TRUE(after_kill == 0 || after_kill == kProducts) << after_kill << " rows";

  // The restarted server finishes the job, in full.
  Server again(db_);
  EXPECT_EQ(Payload(RegisterAll(again.Port())).AsInteger(), kProducts);
  // Killed before counting, so the rows must already be committed when the call returns.
  again.Kill();
  EXPECT_EQ(Registered(), kProducts);
}

}  // namespace
