#pragma once
// What a screen test needs around the screen: a fixture database made with the server's own
// schema and demo data, an application server in-process on a free loopback port, the session
// filled as the shell fills it, the shared database connection open on the fixture, the units the
// test program links initialised and a user driver. Reusable by the tests of every screen of the
// module.

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "framework/Morvala.h"
#include "framework/dtmDBGeral.h"
#include "net/ServerTransport.h"
#include "platform/Forms.h"
#include "platform/testing/UserDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace screen_testing {

// The module's units this test program links, initialised in the package's order with the
// openers the program fills, and finalised in the reverse order; each screen test program
// defines these once (its <Area>Units.cpp).
void InitializeUnits();
void FinalizeUnits();

inline constexpr const char* kOperator = "TESTE";
inline constexpr const char* kPassword = "Senha-Das-Telas-42";

// The demo data (30 products, three branches, factors VAR/ATA/EXP, items 001..006 with 006 a
// discount, compositions of products 1..25 at branch 0001 and factor VAR) and a test operator.
inline void BuildFixtureDatabase(const std::string& path, std::size_t products = 30) {
  appserver::InitCrypto();
  auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(path));
  appserver::ApplySchema(*sql);
  appserver::FillDemoData(*sql, products);
  appserver::SaveOperator(*sql, kOperator, "Operador de Teste", kPassword);
}

// The session as the shell fills it from its session file.
struct Login {
  std::string branch = "0001";
  std::string branch_name = "Matriz";
  bool fixed_branch = false;
  std::string mask = appserver::kDemoMask;
};

// A server on a fixture database, started and stopped by its owner.
class FixtureServer {
 public:
  explicit FixtureServer(const std::string& db_path)
      : factory_(appserver::ParseDbUrl(db_path)), db_path_(db_path) {}
  ~FixtureServer() { Stop(); }
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  void Start() {
    if (transport_) return;
    net::ServerSettings settings;
    settings.port = 0;
    transport_ = std::make_unique<net::ServerTransport>(settings, factory_);
    transport_->Start();
  }
  void Stop() {
    if (!transport_) return;
    transport_->Stop();
    transport_.reset();
  }
  bool Running() const { return transport_ != nullptr; }
  int Port() const { return transport_ ? transport_->Port() : 0; }

 private:
  appserver::AppSessionFactory factory_;
  std::string db_path_;
  std::unique_ptr<net::ServerTransport> transport_;
};

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_logger_ = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("screens", std::make_shared<spdlog::sinks::null_sink_mt>()));
    dir_ = test_support::FreshTestDir("screens");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "fixture.db").string());
    db_path_ = database_->Url();
    BuildFixture(db_path_);
    server_ = std::make_unique<FixtureServer>(db_path_);
    server_->Start();
    port_ = server_->Port();
    Session(Login{});
    dtmDBGeral::adcGeral().Open(db_path_, true);
    InitializeUnits();
  }

  void TearDown() override {
    // Windows the test left open go before the module's state and the server.
    FinalizeUnits();
    for (vcl::TCustomForm* form : vcl::Application().Forms()) form->Release();
    vcl::Application().ProcessReleases();
    dtmDBGeral::adcGeral().Close();
    Morvala::Reset();
    server_.reset();
    database_.reset();
    spdlog::set_default_logger(previous_logger_);
    std::filesystem::remove_all(dir_);
  }

  // Override to make a different fixture (a larger one, extra rows).
  virtual void BuildFixture(const std::string& path) { BuildFixtureDatabase(path); }

  // Fills Morvala as the shell does at login (host and port of the fixture server).
  void Session(const Login& login) {
    Morvala::Session s;
    s.web_url = "127.0.0.1";
    s.web_port = port_;
    s.operador = kOperator;
    s.password = kPassword;
    s.fili_proc = login.branch;
    s.nome_fili_proc = login.branch_name;
    s.modu_fili = login.fixed_branch;
    s.product_mask = login.mask;
    Morvala::SetSession(s);
  }

  // A database session of the test's own, to read what the server stored.
  std::unique_ptr<soci::session> Db() const {
    return appserver::OpenDatabase(appserver::ParseDbUrl(db_path_));
  }

  vcl::testing::UserDriver user;
  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::string db_path_;  // the database's URL: the SQLite file, or a PostgreSQL database
  std::unique_ptr<FixtureServer> server_;
  int port_ = 0;

 private:
  std::shared_ptr<spdlog::logger> previous_logger_;
};

}  // namespace screen_testing
