// The real server killed (SIGKILL) at several moments of a price run, on SQLite or PostgreSQL:
// after the restart the database holds the run with its journal, or neither.

#include <gtest/gtest.h>
#include <signal.h>
#include <soci/soci.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/DateUtils.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using testing_server::Child;

// Starts the server as a child process on its own database, has a client thread ask for a price
// run, and kills the process while that call may be under way. A round needs Serve before Connect,
// since the port comes from Serve, and then MarkedList before Run. Once the server is up again,
// Count reads the tables over separate database connections, and one round's totals become the
// baseline of the next. With 20000 products a full run stores 39998 prices.
constexpr int kProducts = 20000;

class JournalKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestDir("journal-kill");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "kill.db").string());
    const std::string session = (dir_ / "session.ini").string();
    Child init({"--init-demo", "--db", database_->Url(), "--products", std::to_string(kProducts),
                "--session-out", session});
    ASSERT_EQ(init.Wait(), 0) << init.ReadAllErr();
    password_ = session::ReadSessionFile(session).password;
    // Every product gets a composition at the head office under factor 002.
    *database_->Open() << "INSERT INTO FORMPRECOPCIO (CDFILIAL, CDPRODUTO, CDFATPRECO, CDITFORPRECO, "
                          "VRPEFORMPREC, DSFORMCALCPRECO, NRSEQFORMPRECOPCIO) SELECT '0001', CDPRODUTO, "
                          "'002', '001', 10, 'PC+MO', 100000 + CAST(CDPRODUTO AS INTEGER) FROM PRODUTO "
                          "WHERE CDNVPRODUTO = '3'";
  }
  void TearDown() override {
    // The server goes before the database it uses, and the directory last because kill.db may lie
    // in it.
    server_.reset();
    database_.reset();
    fs::remove_all(dir_);
  }

  // Port 0 lets the system pick a free port, which the server's output line then gives. It can
  // differ after a restart, so clients connect anew.
  void Serve() {
    server_ = std::make_unique<Child>(std::vector<std::string>{"--db", database_->Url(), "--listen",
                                                               "127.0.0.1:0", "--log-level", "warn"});
    port_ = testing_server::PortOf(server_->ReadLine());
    ASSERT_GT(port_, 0);
  }

  std::unique_ptr<vcl::TSocketConnection> Connect() const {
    auto conn = std::make_unique<vcl::TSocketConnection>();
    conn->SetHost("127.0.0.1");
    conn->SetPort(port_);
    conn->SetServerName("PED05906.rdmOpcioPrBase");
    conn->SetOperator("ADMIN");
    conn->SetPassword(password_);
    conn->Open();
    return conn;
  }

  static vcl::Variant MarkedList(vcl::TSocketConnection& conn) {
    std::string cost_type = "01", all = "T", factor = "002";
    vcl::TDataPacket list = vcl::PacketFromVariant(conn.AppServer().Call(
        "GetProduto_Calc", {"0001", "", "ZZZZZZZZZZ", "T", "3", vcl::TCallArg::Ref(cost_type),
                            vcl::TCallArg::Ref(all), "", vcl::TCallArg::Ref(factor)})[1]);
    for (auto& row : list.Rows) row[0] = "S";
    return vcl::PacketToVariant(list);
  }

  // Empty bases make the run cover both, as the expected 39998 prices show. The Ref arguments need
  // variables that last through the call.
  static vcl::Variant Run(vcl::TSocketConnection& conn, const vcl::Variant& list) {
    std::string a1, bases, factor = "002";
    double a2 = 0;
    return conn.AppServer().Call("GetWhile", {vcl::TCallArg::Ref(a1), vcl::TCallArg::Ref(a2), vcl::Date(),
                                              "", vcl::TCallArg::Ref(bases), list, "C",
                                              vcl::TCallArg::Ref(factor)});
  }

  // Sums passed here go through coalesce because SQL's sum over no rows is Null, which a plain
  // number cannot take.
  long long Count(const std::string& query) const {
    long long n = 0;
    *database_->Open() << query, soci::into(n);
    return n;
  }

  fs::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::string password_;
  std::unique_ptr<Child> server_;
  int port_ = 0;
};

TEST_F(JournalKillTest, AKilledRunLeavesItsPricesWithTheirJournalOrNeither) {
  // Every product at both bases, but the demo's one without a cost.
  constexpr long long kAll = 2 * (kProducts - 1);
  Serve();
  long long runs = 0, prices = 0;
  for (const int after_ms : {0, 30, 120, 400, 1500}) {
    SCOPED_TRACE("killed " + std::to_string(after_ms) + " ms into the run");
    // New costs: the run's prices differ from every price stored before it.
    *database_->Open() << "UPDATE CUSTOPRODUTO SET VRCUSTOATUAL = VRCUSTOATUAL + 1 WHERE CDFILIAL = "
                          "'0001' AND VRCUSTOATUAL > 0";
    {
      auto conn = Connect();
      // The list is fetched before the thread starts, so the delay runs against the GetWhile call
      // alone.
      const vcl::Variant list = MarkedList(*conn);
      std::thread call([&] {
        // An exception leaving a thread's function would end the whole test process.
        try {
          Run(*conn, list);
        } catch (const vcl::Exception&) {
          // The server went away under the call.
        }
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
      server_->Signal(SIGKILL);
      // Wait gives a death by signal as the negated signal number, so an ordinary exit would fail
      // here.
      EXPECT_EQ(server_->Wait(), -SIGKILL);
      // The thread uses conn and list by reference and must end before they leave scope.
      call.join();
    }
    Serve();
    const long long entries = Count("SELECT count(*) FROM CALCPRECO");
    const long long blocks = Count("SELECT coalesce(sum(QTPRECO), 0) FROM CALCPRECOBLOCO");
    const long long stored = Count("SELECT coalesce(sum(QTPRECOGRAV), 0) FROM CALCPRECO");
    // The kill may land before or after the commit, so both outcomes are accepted and the checks
    // below follow from entries.
    EXPECT_TRUE(entries == runs || entries == runs + 1) << entries << " entries after " << runs;
    EXPECT_EQ(blocks, stored) << "every entry with all its prices";
    EXPECT_EQ(stored, prices + (entries - runs) * kAll);
    // Every price is the run's (PC + 10 %, from the new costs), or none is.
    const long long rows = Count("SELECT count(*) FROM ITEMPRECOBASE");
    // Later rounds replace prices of the same validity date, so the count stays at 39998 instead
    // of growing.
    EXPECT_TRUE(rows == 0 || rows == kAll) << rows << " prices";
    const long long fresh = Count(
        "SELECT count(*) FROM ITEMPRECOBASE I JOIN CUSTOPRODUTO C ON C.CDFILIAL = I.CDFILIAL AND "
        "C.CDPRODUTO = I.CDPRODUTO WHERE abs(I.VRITEPREBASE - C.VRCUSTOATUAL * 1.1) < 0.006");
    // Without a new entry, stored prices come from costs one lower and are off by 1.1, far beyond
    // the 0.006 allowed for rounding.
    EXPECT_EQ(fresh, entries > runs ? kAll : 0);
    runs = entries;
    prices = stored;
  }
  // And the server runs it whole afterwards.
  auto conn = Connect();
  const vcl::Variant result = Run(*conn, MarkedList(*conn));
  ASSERT_EQ(result[0].AsInteger(), 0) << vcl::VarToStr(result[1]);
  EXPECT_EQ(result[1][0].AsInteger(), kAll);
  EXPECT_EQ(Count("SELECT count(*) FROM CALCPRECO"), runs + 1);
  EXPECT_EQ(Count("SELECT coalesce(sum(QTPRECO), 0) FROM CALCPRECOBLOCO"), prices + kAll);
}

}  // namespace
