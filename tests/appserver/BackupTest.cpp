// Backups of a served SQLite database, restoring one, and the nightly copies kept.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"
#include "appserver/Backup.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_server::FailureOf;
using testing_server::PacketOf;
using vcl::Variant;
using vcl::VariantArray;

// The first column of `sql`'s rows in an SQLite file, read with SQLite alone.
std::vector<std::string> Column(const std::string& file, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(st, 0);
      rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

class BackupTest : public testing_server::ServerTest {
 protected:
  bool OnSqlite() {
    if (!test_db::OnPostgresql()) return true;
    // PostgreSQL's copies are its own tools' business, and the server says so.
    try {
      appserver::BackupDatabase(appserver::ParseDbUrl(db_path_), (dir_ / "copy.db").string());
      ADD_FAILURE() << "a PostgreSQL database was copied";
    } catch (const vcl::EInvalidOperation& e) {
      EXPECT_NE(e.Message().find("pg_dump -Fc"), std::string::npos) << e.Message();
    }
    return false;
  }
  appserver::DbUrl Url() const { return appserver::ParseDbUrl(db_path_); }
};

// 50 clients save while the copy is taken: the copy is sound and holds every save that was
// committed before it began.
TEST_F(BackupTest, ACopyTakenWhileFiftyClientsSaveHoldsEverySaveBeforeIt) {
  if (!OnSqlite()) return;
  using Clock = std::chrono::steady_clock;
  struct Save {
    std::string product;
    std::string factor;
    double percent;
    Clock::time_point done;
  };
  std::atomic<bool> saving{true};
  std::atomic<int> started{0};
  std::vector<std::future<std::vector<Save>>> clients;
  for (int k = 1; k <= 50; ++k) {
    clients.push_back(std::async(std::launch::async, [&, k] {
      std::vector<Save> saves;
      char product[11];
      std::snprintf(product, sizeof product, "%010d", k % 30 + 1);
      const std::string factor = k <= 30 ? "002" : "003";
      // More hellos at once than one address may have waiting: some are told to come back.
      std::unique_ptr<vcl::TSocketConnection> conn;
      for (int attempt = 0; !conn; ++attempt) {
        try {
          conn = Connect();
        } catch (const vcl::EServerError& e) {
          if (attempt > 100 || e.Message() != "Servidor ocupado. Tente novamente em instantes.") throw;
          std::this_thread::sleep_for(50ms);
        }
      }
      const vcl::TDataPacket shape = PacketOf(conn->AppServer().Call("GetItens", {"0001", product, factor}));
      const Variant seq = std::stod(conn->AppServer().Call("prxFormOpcio").AsString());
      auto row = [&](double percent) {
        return VariantArray{"0001", product, "003", percent, "", "", "PC+IM", seq, factor};
      };
      double percent = 1;
      vcl::TPacketChange change{vcl::TUpdateKind::Inserted, {}, row(percent)};
      ++started;
      while (saving) {
        vcl::TDataPacket delta;
        delta.Fields = shape.Fields;
        delta.IsDelta = true;
        delta.Changes = {change};
        const std::string failure = FailureOf(conn->AppServer().Call("SetItens", {vcl::PacketToVariant(delta)}));
        EXPECT_EQ(failure, "");
        if (!failure.empty()) break;
        saves.push_back({product, factor, percent, Clock::now()});
        // Small steps keep the percentage within its bound however fast the saves go; a step
        // of 1/64 is exact in binary and in the stored text, so "only grows" compares exactly.
        change = {vcl::TUpdateKind::Modified, row(percent), row(percent + 1.0 / 64)};
        percent += 1.0 / 64;
      }
      return saves;
    }));
  }
  const auto deadline = Clock::now() + 60s;
  while (started < 50 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  if (started < 50) {
    saving = false;
    for (auto& c : clients) c.wait();
    FAIL() << "only " << started << " clients logged in";
  }
  std::this_thread::sleep_for(300ms);
  const std::string copy = (dir_ / "copia.db").string();
  const Clock::time_point began = Clock::now();
  appserver::BackupDatabase(Url(), copy);
  std::this_thread::sleep_for(200ms);
  saving = false;
  std::vector<Save> saves;
  for (auto& c : clients) {
    const std::vector<Save> some = c.get();
    saves.insert(saves.end(), some.begin(), some.end());
  }

  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(Column(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  std::size_t before = 0, after = 0;
  for (const Save& s : saves) {
    if (s.done >= began) {
      ++after;
      continue;
    }
    ++before;
    // Percentages only grow: the copy holds this save or a later one of the same row.
    const auto held = Column(copy, "SELECT VRPEFORMPREC FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND "
                                   "CDPRODUTO = '" + s.product + "' AND CDITFORPRECO = '003' AND "
                                   "CDFATPRECO = '" + s.factor + "'");
    ASSERT_EQ(held.size(), 1u) << "the copy lacks the item of " << s.product << "/" << s.factor;
    EXPECT_GE(std::stod(held.front()), s.percent)
        << s.product << "/" << s.factor << " saved at " << s.percent << " before the copy began";
  }
  EXPECT_GT(before, 50u);
  EXPECT_GT(after, 0u) << "the clients stopped saving before the copy";
}

TEST_F(BackupTest, ACopyNeverReplacesAFileAndARestoreWaitsForTheServers) {
  if (!OnSqlite()) return;
  const std::string copy = (dir_ / "copia.db").string();
  std::ofstream(copy) << "mine";
  try {
    appserver::BackupDatabase(Url(), copy);
    ADD_FAILURE() << "an existing file was replaced";
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "O arquivo " + copy + " já existe; a cópia não o substitui.");
  }
  fs::remove(copy);
  appserver::BackupDatabase(Url(), copy);
  // What is written after the copy is what the restore takes back.
  Db()->operator<<("UPDATE FILIAL SET NMFILIAL = 'Depois da cópia' WHERE CDFILIAL = '0001'");

  // The fixture's server holds the database.
  try {
    appserver::RestoreDatabase(Url(), copy);
    ADD_FAILURE() << "restored under a running server";
  } catch (const vcl::EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "O banco " + Url().location +
                               " está aberto por um servidor de aplicação; pare-o (systemctl stop "
                               "ped-appserver) antes de restaurar a cópia.");
  }
  transport_->Stop();
  factory_.reset();
  {
    // While a restore holds the database, no server starts on it.
    const appserver::DatabaseLock restoring(Url(), appserver::DatabaseLock::Kind::Restoring);
    EXPECT_THROW(appserver::AppSessionFactory{Url()}, vcl::EInvalidOperation);
  }
  const std::string kept = appserver::RestoreDatabase(Url(), copy);
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(Column(Url().location, "SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'"),
            std::vector<std::string>{"Matriz"});
  EXPECT_EQ(Column(kept, "SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = '0001'"),
            std::vector<std::string>{"Depois da cópia"});
  // The restored database serves and logs in.
  factory_ = std::make_unique<appserver::AppSessionFactory>(Url());
  transport_ = std::make_unique<net::ServerTransport>(net::ServerSettings{}, *factory_);
  transport_->Start();
  EXPECT_TRUE(Connect()->Connected());

  // A file that is no sound database is never put in place.
  const std::string junk = (dir_ / "junk.db").string();
  std::ofstream(junk) << "not a database at all, just text long enough to be read";
  transport_->Stop();
  factory_.reset();
  EXPECT_THROW(appserver::RestoreDatabase(Url(), junk), vcl::EDatabaseError);
  EXPECT_EQ(Column(Url().location, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  factory_ = std::make_unique<appserver::AppSessionFactory>(Url());
  transport_ = std::make_unique<net::ServerTransport>(net::ServerSettings{}, *factory_);
  transport_->Start();
}

TEST_F(BackupTest, TheNightlyCopyKeepsTheNewestOnes) {
  if (!OnSqlite()) return;
  const fs::path dir = dir_ / "copias";
  fs::create_directories(dir);
  for (const char* old : {"ped-20240101-020000.db", "ped-20240102-020000.db", "ped-20240103-020000.db"})
    std::ofstream(dir / old) << "old";
  std::ofstream(dir / "notas.txt") << "not a copy";
  const std::string copy = appserver::NightlyBackup(Url(), dir.string(), 2);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::vector<std::string> expected = {fs::path(copy).filename().string(), "notas.txt",
                                       "ped-20240103-020000.db"};
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(Column(copy, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
