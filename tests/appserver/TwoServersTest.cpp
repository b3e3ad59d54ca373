// Two ped-appserver processes on one database, as an office runs them on PostgreSQL: what one
// stores the other serves, sequence numbers never repeat between them, and of two editors racing
// on one item through different servers exactly one wins.

#include <gtest/gtest.h>
#include <soci/soci.h>

#include <filesystem>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/dtmDBGeral.h"
#include "net/TSocketConnection.h"
#include "platform/DataPacket.h"
#include "session/SessionFile.h"
#include "tests/appserver/ServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using testing_server::Child;
using vcl::TDataPacket;
using vcl::Variant;
using vcl::VariantArray;

// The text a refused save must carry in its second result, compared character for character, so it
// has to change together with the server's message.
constexpr const char* kConflict =
    "O registro foi alterado por outro usuário. Atualize e tente novamente.";

class TwoServersTest : public ::testing::Test {
 protected:
  // The demo data must be complete before a server starts, so the init process is waited for and
  // its exit code checked. The session file it writes supplies the password used by Connect and
  // the URL used for direct look-ups.
  void SetUp() override {
    dir_ = test_support::FreshTestDir("two-servers");
    database_ = std::make_unique<test_db::TestDatabase>((dir_ / "shared.db").string());
    const std::string session = (dir_ / "session.ini").string();
    Child init({"--init-demo", "--db", database_->Url(), "--products", "40", "--session-out", session});
    ASSERT_EQ(init.Wait(), 0) << init.ReadAllErr();
    const session::SessionFile file = session::ReadSessionFile(session);
    password_ = file.password;
    session_db_url_ = file.db_url;
    // Port 0 lets the system choose a free port, so parallel test runs don't collide. Each
    // server's first output line tells the port chosen, and reading it also waits until that
    // server has got that far. Index 0 of ports_ belongs to a_, index 1 to b_.
    for (auto* server : {&a_, &b_}) {
      *server = std::make_unique<Child>(std::vector<std::string>{
          "--db", database_->Url(), "--listen", "127.0.0.1:0", "--log-level", "warn"});
      ports_.push_back(testing_server::PortOf((*server)->ReadLine()));
    }
    ASSERT_NE(ports_[0], 0);
    ASSERT_NE(ports_[1], 0);
  }

  // Both servers go before the database they use, and the directory last, since it holds the
  // database path and the session file. googletest calls this even when an assertion in SetUp
  // failed; resetting a pointer not yet set does nothing.
  void TearDown() override {
    a_.reset();
    b_.reset();
    database_.reset();
    fs::remove_all(dir_);
  }

  // A connection to server 0 or 1.
  std::unique_ptr<vcl::TSocketConnection> Connect(int server) const {
    auto conn = std::make_unique<vcl::TSocketConnection>();
    conn->SetHost("127.0.0.1");
    conn->SetPort(ports_[static_cast<std::size_t>(server)]);
    conn->SetServerName("PED05906.rdmOpcioPrBase");
    conn->SetOperator("ADMIN");
    conn->SetPassword(password_);
    conn->Open();
    return conn;
  }

  // Reads the items of a product at branch 0001 with factor 001. The reply is a pair: 0 and the
  // packet on success, otherwise another code and a message, which the failure output shows.
  static TDataPacket Items(vcl::TSocketConnection& conn, const char* product) {
    const Variant result = conn.AppServer().Call("GetItens", {"0001", product, "001"});
    EXPECT_EQ(result[0].AsInteger(), 0) << vcl::VarToStr(result[1]);
    return vcl::PacketFromVariant(result[1]);
  }

  // Finds a row by its item code, in column 2. A fatal assertion can't be used in a function that
  // returns a value, so a missing item is recorded as a failure and an empty row comes back; check
  // for that before indexing.
  static VariantArray ItemRow(const TDataPacket& items, const std::string& item) {
    for (const auto& row : items.Rows) {
      if (row[2].AsString() == item) return row;
    }
    ADD_FAILURE() << "no item " << item;
    return {};
  }

  // Sends a delta with a single change. The field list is taken from a packet read earlier, so the
  // values must stand in that packet's column order. The reply is returned unchecked, because the
  // race tests expect refusals.
  static Variant SetItens(vcl::TSocketConnection& conn, const TDataPacket& items,
                          vcl::TPacketChange change) {
    TDataPacket delta;
    delta.Fields = items.Fields;
    delta.IsDelta = true;
    delta.Changes.push_back(std::move(change));
    return conn.AppServer().Call("SetItens", {vcl::PacketToVariant(delta)});
  }

  fs::path dir_;
  std::unique_ptr<test_db::TestDatabase> database_;
  std::string password_;
  std::string session_db_url_;
  std::unique_ptr<Child> a_, b_;
  std::vector<int> ports_;
};

TEST_F(TwoServersTest, WhatOneStoresTheOtherServesAndNumbersNeverRepeat) {
  auto through_a = Connect(0);
  auto through_b = Connect(1);
  const TDataPacket items = Items(*through_a, "0000000001");
  // Column 3 is the percentage, 6 the formula and 7 the sequence number. The number is left null
  // here, and the one stored is read back later through the other server.
  const VariantArray added = {"0001", "0000000001", "004", 2.5, "", "", "PC+MO+FR", Variant(), "001"};
  const Variant saved = SetItens(*through_a, items, {vcl::TUpdateKind::Inserted, {}, added});
  ASSERT_EQ(saved[0].AsInteger(), 0) << vcl::VarToStr(saved[1]);
  const VariantArray seen = ItemRow(Items(*through_b, "0000000001"), "004");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[3].AsDouble(), 2.5);
  EXPECT_EQ(seen[6].AsString(), "PC+MO+FR");
  // The shells' direct look-ups reach the same database by the session's URL.
  dtmDBGeral::TADOConnection shared;
  shared.Open(session_db_url_);
  // Counted without a product filter, so the expected 1 also relies on the demo data having no
  // item 004.
  long long compositions = 0;
  shared.Session() << "SELECT count(*) FROM FORMPRECOPCIO WHERE CDITFORPRECO = '004'",
      soci::into(compositions);
  EXPECT_EQ(compositions, 1);

  // Connections of both servers take numbers at once.
  constexpr int kPerConnection = 25;
  // Each thread appends to its own vector, so no lock is needed.
  std::vector<std::vector<long long>> taken(4);
  {
    // Connecting comes before the wait, so the slower set-up is over for all four threads when the
    // first number is asked for. The latch is declared before the threads and so outlives them.
    std::latch start(4);
    std::vector<std::jthread> takers;
    for (int t = 0; t < 4; ++t) {
      takers.emplace_back([&, t] {
        // Threads 0 and 2 use the first server, 1 and 3 the second: numbers are contested within a
        // server as well as between the two.
        auto conn = Connect(t % 2);
        start.arrive_and_wait();
        for (int i = 0; i < kPerConnection; ++i) {
          taken[static_cast<std::size_t>(t)].push_back(
              conn->AppServer().Call("prxFormOpcio", {}).AsInteger());
        }
      });
    }
  }
  // The jthreads have joined at the end of the block above, so the vectors are complete. The set
  // starts with the number of the item saved earlier and drops duplicates: 4 × 25 + 1 = 101
  // entries remain only if no number came twice.
  std::set<long long> numbers = {static_cast<long long>(seen[7].AsDouble())};
  for (const auto& some : taken) numbers.insert(some.begin(), some.end());
  EXPECT_EQ(numbers.size(), 4u * kPerConnection + 1) << "a number was handed out twice";
}

TEST_F(TwoServersTest, OfTwoEditorsRacingOnOneItemThroughTwoServersExactlyOneWins) {
  std::vector<std::unique_ptr<vcl::TSocketConnection>> editors;
  editors.push_back(Connect(0));
  editors.push_back(Connect(1));
  for (int round = 0; round < 6; ++round) {
    // Both read the same row, each changes its percentage and both save at once.
    std::vector<TDataPacket> read = {Items(*editors[0], "0000000003"), Items(*editors[1], "0000000003")};
    std::vector<Variant> results(2);
    {
      std::latch start(2);
      std::vector<std::jthread> savers;
      for (int e = 0; e < 2; ++e) {
        savers.emplace_back([&, e] {
          const VariantArray original = ItemRow(read[static_cast<std::size_t>(e)], "001");
          VariantArray changed = original;
          // Every save writes a different value: round 0 offers 50 and 51, round 5 offers 60 and
          // 61. The stored percentage therefore tells which editor wrote it and in which round.
          changed[3] = 50.0 + round * 2 + e;
          start.arrive_and_wait();
          // Each thread fills its own slot of a vector sized beforehand, so the two never touch
          // the same element.
          results[static_cast<std::size_t>(e)] =
              SetItens(*editors[static_cast<std::size_t>(e)], read[static_cast<std::size_t>(e)],
                       {vcl::TUpdateKind::Modified, original, changed});
        });
      }
    }
    // Editor 1 is taken as the winner whenever editor 0 failed. The checks below close the gaps:
    // two failures stop at the assertion on the winner, two successes fail the expected code 2 of
    // the loser.
    const int winner = results[0][0].AsInteger() == 0 ? 0 : 1;
    const Variant& lost = results[static_cast<std::size_t>(1 - winner)];
    ASSERT_EQ(results[static_cast<std::size_t>(winner)][0].AsInteger(), 0)
        << vcl::VarToStr(results[static_cast<std::size_t>(winner)][1]);
    EXPECT_EQ(lost[0].AsInteger(), 2) << "round " << round << ": " << vcl::VarToStr(lost[1]);
    EXPECT_EQ(lost[1].AsString(), kConflict);
    // Read through the loser's connection, so its server must already serve the value stored
    // through the other one.
    EXPECT_EQ(ItemRow(Items(*editors[1 - winner], "0000000003"), "001")[3].AsDouble(),
              50.0 + round * 2 + winner);
  }

  // Two inserts of the same new item: one is stored, the other told it is there already.
  std::vector<Variant> results(2);
  {
    // Only the field list of this packet is used; both inserts share it.
    const TDataPacket items = Items(*editors[0], "0000000004");
    std::latch start(2);
    std::vector<std::jthread> savers;
    for (int e = 0; e < 2; ++e) {
      savers.emplace_back([&, e] {
        // The percentages differ, 1 for editor 0 and 2 for editor 1, so the row read at the end
        // shows whose insert was kept.
        const VariantArray added = {"0001", "0000000004", "005", 1.0 + e, "", "", "PC+MO+FR", Variant(), "001"};
        start.arrive_and_wait();
        results[static_cast<std::size_t>(e)] =
            SetItens(*editors[static_cast<std::size_t>(e)], items, {vcl::TUpdateKind::Inserted, {}, added});
      });
    }
  }
  // As above, editor 1 is assumed when editor 0 failed, and the next check fails if neither insert
  // was stored.
  const int stored = results[0][0].AsInteger() == 0 ? 0 : 1;
  EXPECT_EQ(results[static_cast<std::size_t>(stored)][0].AsInteger(), 0);
  EXPECT_EQ(vcl::VarToStr(results[static_cast<std::size_t>(1 - stored)][1]),
            "Item 005 já cadastrado para o produto 0000000004 nesta filial e fator de ajuste.");
  EXPECT_EQ(ItemRow(Items(*editors[0], "0000000004"), "005")[3].AsDouble(), 1.0 + stored);
}

}  // namespace
