#pragma once
// The database of a test fixture on the engine the run asks for: an SQLite file by default; with
// PED_TEST_PG_URL set (a connection text of a PostgreSQL server's maintenance database,
// "postgresql:host=/tmp/pg port=5432 user=pedtest dbname=postgres", as ./test.sh sets it), a
// new database of its own on that server, dropped when the fixture ends.

#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>

#include "appserver/Database.h"

namespace test_db {

// The PostgreSQL server the tests run on; empty for SQLite.
inline std::string PgServer() {
  const char* url = std::getenv("PED_TEST_PG_URL");
  return url ? url : "";
}

inline bool OnPostgresql() { return !PgServer().empty(); }

class TestDatabase {
 public:
  // `sqlite_file`: the file of the SQLite run.
  explicit TestDatabase(std::string sqlite_file) {
    const std::string server = PgServer();
    if (server.empty()) {
      url_ = std::move(sqlite_file);
      return;
    }
    static std::atomic<int> counter{0};
    name_ = "ped_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    Maintenance() << "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)";
    Maintenance() << "CREATE DATABASE " + name_;
    url_ = server + " dbname=" + name_;
  }
  ~TestDatabase() {
    if (name_.empty()) return;
    try {
      Maintenance() << "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)";
    } catch (const std::exception&) {
      // A database left behind goes with the throw-away cluster.
    }
  }
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // What every part takes: the server's --db, the session's url, the shared connection.
  const std::string& Url() const { return url_; }
  appserver::DbUrl DbUrl() const { return appserver::ParseDbUrl(url_); }
  // A session of the test's own, to set up rows or read back what was stored.
  std::unique_ptr<soci::session> Open() const { return appserver::OpenDatabase(DbUrl()); }

 private:
  static soci::session& Maintenance() {
    static const std::unique_ptr<soci::session> session = [] {
      auto s = std::make_unique<soci::session>(soci::postgresql,
                                               PgServer().substr(PgServer().find(':') + 1));
      *s << "SET client_min_messages = warning";
      return s;
    }();
    return *session;
  }

  std::string url_;
  std::string name_;
};

}  // namespace test_db
