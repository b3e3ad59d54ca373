#pragma once
// A fixture database and an in-process server on a free loopback port, with its log captured.

#include <gtest/gtest.h>
#include <soci/soci.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "appserver/RdmCustProd.h"
#include "appserver/RdmOpcioPrBase.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "platform/Exceptions.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace testing_server {

// The platform names every server test speaks in, for `using namespace testing_server`.
using vcl::TCallArg;
using vcl::TDataPacket;
using vcl::TFieldDefData;
using vcl::TFieldType;
using vcl::Variant;

inline constexpr const char* kOperator = "TESTE";
inline constexpr const char* kPassword = "Senha-De-Teste-42";

using test_support::FreshTestDir;

// The demo data of 30 products plus a product that has costs only at branch "0002" and an
// operator with a known password.
inline void BuildFixtureDatabase(const std::string& path) {
  appserver::InitCrypto();
  auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(path));
  appserver::ApplySchema(*sql);
  appserver::FillDemoData(*sql, 30);
  *sql << "INSERT INTO PRODUTO (CDPRODUTO, CDARVPROD, NMPRODUTO, CDNVPRODUTO) "
          "VALUES ('0000009999', '1050999', 'Só na Filial Centro', '3')";
  *sql << "INSERT INTO CUSTOPRODUTO (CDFILIAL, CDPRODUTO, VRCUSTOATUAL, VRCUSTOMEDIO, "
          "VRCUSTANTPROD) VALUES ('0002', '0000009999', 1, 1, 1)";
  appserver::SaveOperator(*sql, kOperator, "Operador de Teste", kPassword);
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = std::make_shared<std::ostringstream>();
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(*log_);
    previous_logger_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
    spdlog::set_level(spdlog::level::trace);

    dir_ = FreshTestDir("server");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "fixture.db").string());
    db_path_ = database_->Url();
    BuildFixtureDatabase(db_path_);
    factory_ = std::make_unique<appserver::AppSessionFactory>(appserver::ParseDbUrl(db_path_));
    net::ServerSettings settings;
    settings.port = 0;
    transport_ = std::make_unique<net::ServerTransport>(settings, *factory_);
    transport_->Start();
  }

  void TearDown() override {
    // What the server logged is the only trace of a failure inside it, on CI above all.
    if (HasFailure()) {
      const std::string log = Log();
      constexpr std::size_t kTail = 20000;
      std::cerr << "Server log (end):\n"
                << (log.size() > kTail ? log.substr(log.size() - kTail) : log);
    }
    transport_->Stop();
    transport_.reset();
    factory_.reset();
    database_.reset();
    spdlog::set_default_logger(previous_logger_);
    std::filesystem::remove_all(dir_);
  }

  std::unique_ptr<vcl::TSocketConnection> Connect(
      const std::string& module = appserver::kRdmOpcioPrBase,
      const std::string& op = kOperator, const std::string& password = kPassword) {
    auto conn = test_support::LoopbackClient(transport_->Port(), module, op, password);
    conn->Open();
    return conn;
  }

  // A database session of the test's own, to look at what the server stored.
  std::unique_ptr<soci::session> Db() const {
    return appserver::OpenDatabase(appserver::ParseDbUrl(db_path_));
  }

  std::string Log() const {
    // Flushed first so that buffered messages are in the stream when it is read.
    spdlog::default_logger()->flush();
    return log_->str();
  }

  std::filesystem::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::string db_path_;  // the database's URL: the SQLite file, or a PostgreSQL database
  // Declared before the transport, so that implicit destruction, which runs in reverse order, also
  // ends the transport first.
  std::unique_ptr<appserver::AppSessionFactory> factory_;
  std::unique_ptr<net::ServerTransport> transport_;

 private:
  std::shared_ptr<std::ostringstream> log_;
  std::shared_ptr<spdlog::logger> previous_logger_;
};

// A server test with one logged-in connection and calls made on it.
class ConnectedServerTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    conn_ = Connect();
  }
  void TearDown() override {
    conn_.reset();
    ServerTest::TearDown();
  }
  vcl::Variant Call(const std::string& method, std::vector<vcl::TCallArg> args = {}) {
    return conn_->AppServer().Call(method, std::move(args));
  }

  std::unique_ptr<vcl::TSocketConnection> conn_;
};

// The payload of a successful envelope; fails the test on a failure envelope.
inline vcl::Variant Payload(const vcl::Variant& result) {
  // EXPECT does not stop the function, so a malformed reply is also caught by the next line, which
  // returns an empty variant instead of indexing into it.
  EXPECT_TRUE(result.IsArray()) << result.TypeName();
  if (!result.IsArray() || result.ArrayLength() != 2) return {};
  // On a failure envelope the second element is the error message, which is printed with the
  // failed check.
  EXPECT_EQ(result[0].AsInteger(), 0) << vcl::VarToStr(result[1]);
  return result[1];
}

inline vcl::TDataPacket PacketOf(const vcl::Variant& result) {
  return vcl::PacketFromVariant(Payload(result));
}

// The message of a failure envelope ("" when the call succeeded).
inline std::string FailureOf(const vcl::Variant& result) {
  // A reply that is not a two-element array also gives "", so tests that expect a refusal check
  // for a message and not just for the absence of a payload.
  if (!result.IsArray() || result.ArrayLength() != 2 || result[0].AsInteger() == 0) return {};
  return result[1].AsString();
}

}  // namespace testing_server
