// Saves queue fairly behind a long writer: none fails because another write is running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ServerFixture.h"

namespace {

using namespace std::chrono_literals;
using testing_server::FailureOf;
using testing_server::PacketOf;
using vcl::Variant;
using vcl::VariantArray;

struct SaverResult {
  int saved = 0;
  std::vector<std::string> failures;
  double last_percent = 0;
};

class WritersTest : public testing_server::ServerTest {};

// A long writer that takes the write lock again as soon as it has let it go, as a registration
// run over and over does, while 20 users save their items for longer than SQLite's busy wait.
TEST_F(WritersTest, SavesBehindARepeatedLongWriteNeitherFailNorGetLost) {
  std::atomic<bool> running{true};
  std::thread long_writer([&] {
    auto sql = Db();
    while (running) {
      try {
        appserver::WriteTransaction tx(*sql);
        *sql << "UPDATE FILIAL SET NMFILIAL = NMFILIAL";
        std::this_thread::sleep_for(150ms);
        tx.Commit();
      } catch (const std::exception& e) {
        // On PostgreSQL a write that lost a race with a save runs again, as the server's do.
        if (!appserver::IsTransactionConflict(e)) throw;
      }
    }
  });

  const auto until = std::chrono::steady_clock::now() + 6s;
  std::vector<std::future<SaverResult>> savers;
  for (int k = 1; k <= 20; ++k) {
    savers.push_back(std::async(std::launch::async, [&, k] {
      SaverResult r;
      char product[11];
      std::snprintf(product, sizeof product, "%010d", k);
      try {
        auto conn = Connect();
        const vcl::TDataPacket shape =
            PacketOf(conn->AppServer().Call("GetItens", {"0001", product, "002"}));
        const Variant seq = std::stod(conn->AppServer().Call("prxFormOpcio").AsString());
        auto row = [&](double percent) {
          return VariantArray{"0001", product, "003", percent, "", "", "PC+IM", seq, "002"};
        };
        auto save = [&](vcl::TPacketChange change) {
          vcl::TDataPacket delta;
          delta.Fields = shape.Fields;
          delta.IsDelta = true;
          delta.Changes = {std::move(change)};
          const std::string failure =
              FailureOf(conn->AppServer().Call("SetItens", {vcl::PacketToVariant(delta)}));
          if (!failure.empty()) r.failures.push_back(failure);
          return failure.empty();
        };
        double percent = 1;
        if (save({vcl::TUpdateKind::Inserted, {}, row(percent)})) r.last_percent = percent;
        while (std::chrono::steady_clock::now() < until && r.failures.empty()) {
          // Round and round within the bound a percentage keeps.
          const double next = percent < 100 ? percent + 1 : 1;
          if (!save({vcl::TUpdateKind::Modified, row(percent), row(next)})) break;
          percent = next;
          r.last_percent = percent;
          ++r.saved;
        }
      } catch (const vcl::Exception& e) {
        r.failures.push_back(e.Message());
      }
      return r;
    }));
  }
  std::vector<SaverResult> results;
  for (auto& s : savers) results.push_back(s.get());
  running = false;
  long_writer.join();

  auto sql = Db();
  for (std::size_t k = 0; k < results.size(); ++k) {
    SCOPED_TRACE("saver " + std::to_string(k + 1));
    const SaverResult& r = results[k];
    EXPECT_EQ(r.failures, std::vector<std::string>{});
    EXPECT_GT(r.saved, 0);
    char product[11];
    std::snprintf(product, sizeof product, "%010d", static_cast<int>(k + 1));
    const std::string code = product;
    double stored = -1;
    *sql << "SELECT VRPEFORMPREC FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND CDPRODUTO = :p "
            "AND CDFATPRECO = '002' AND CDITFORPRECO = '003'",
        soci::use(code), soci::into(stored);
    EXPECT_EQ(stored, r.last_percent) << "a save reported as done was lost";
  }
}

}  // namespace
