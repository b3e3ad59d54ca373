#pragma once
// A demo database of many products in a temporary folder and an application server over it,
// for the benchmarks that call the server.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"

namespace bench {

class DemoServer {
 public:
  static constexpr const char* kOperator = "BENCH";
  static constexpr const char* kPassword = "Senha-Do-Bench-1";

  // `url`: an empty database to fill (a PostgreSQL one) instead of an SQLite file of its own.
  DemoServer(const std::string& name, std::size_t products, net::ServerSettings settings = {},
             const std::string& url = {})
      : dir(std::filesystem::temp_directory_path() /
            ("ped-bench-" + name + "-" + std::to_string(::getpid()))),
        db(url.empty() ? (dir / "bench.db").string() : url) {
    std::filesystem::create_directories(dir);
    appserver::InitCrypto();
    {
      auto sql = appserver::OpenDatabase(appserver::ParseDbUrl(db));
      appserver::ApplySchema(*sql);
      appserver::FillDemoData(*sql, products);
      appserver::SaveOperator(*sql, kOperator, "Bench", kPassword);
    }
    factory_ = std::make_unique<appserver::AppSessionFactory>(appserver::ParseDbUrl(db));
    server_ = std::make_unique<net::ServerTransport>(std::move(settings), *factory_);
    server_->Start();
  }
  ~DemoServer() {
    server_->Stop();
    server_.reset();
    factory_.reset();
    std::filesystem::remove_all(dir);
  }
  DemoServer(const DemoServer&) = delete;
  DemoServer& operator=(const DemoServer&) = delete;

  unsigned short Port() const { return server_->Port(); }

  // A connection of the benchmark's operator to "PED05906.rdmOpcioPrBase".
  std::unique_ptr<vcl::TSocketConnection> Connect() const {
    auto conn = std::make_unique<vcl::TSocketConnection>();
    conn->SetHost("127.0.0.1");
    conn->SetPort(Port());
    conn->SetServerName("PED05906.rdmOpcioPrBase");
    conn->SetOperator(kOperator);
    conn->SetPassword(kPassword);
    conn->Open();
    return conn;
  }

  const std::filesystem::path dir;
  const std::string db;  // the SQLite file, or the URL given

 private:
  std::unique_ptr<appserver::AppSessionFactory> factory_;
  std::unique_ptr<net::ServerTransport> server_;
};

}  // namespace bench
