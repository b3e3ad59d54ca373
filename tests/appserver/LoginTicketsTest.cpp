// Login tickets: issued to a password login that asks, presented by later hellos instead of the
// password, refused like a wrong password once unknown, expired or stale.
#include <gtest/gtest.h>

#include "ServerFixture.h"
#include "appserver/LoginTickets.h"

namespace {

using namespace std::chrono_literals;
using appserver::LoginTickets;
using testing_server::kOperator;
using testing_server::kPassword;

const std::string kRefused = "Operador ou senha inválidos.";

TEST(LoginTicketsUnitTest, ATicketIsTheOperatorsUntilItExpiresOrThePasswordChanges) {
  appserver::InitCrypto();
  LoginTickets tickets(1h, 2);
  const auto t0 = LoginTickets::Clock::now();
  const std::string ticket = tickets.Issue("ANA", "hash-1", t0);
  EXPECT_GE(ticket.size(), 43u);
  EXPECT_NE(tickets.Issue("ANA", "hash-1", t0), ticket);
  EXPECT_TRUE(tickets.Check("ANA", ticket, "hash-1", t0 + 59min));
  EXPECT_FALSE(tickets.Check("BETO", ticket, "hash-1", t0));
  EXPECT_FALSE(tickets.Check("ANA", ticket, "hash-2", t0));
  EXPECT_FALSE(tickets.Check("ANA", ticket + "x", "hash-1", t0));
  EXPECT_FALSE(tickets.Check("ANA", ticket, "hash-1", t0 + 1h));
  EXPECT_FALSE(tickets.Check("ANA", ticket, "hash-1", t0)) << "an expired ticket came back";

  // An operator holds a bounded number: the oldest goes first, others' stay.
  const std::string first = tickets.Issue("ANA", "hash-1", t0);
  const std::string second = tickets.Issue("ANA", "hash-1", t0 + 1s);
  const std::string beto = tickets.Issue("BETO", "hash-b", t0 + 2s);
  const std::string third = tickets.Issue("ANA", "hash-1", t0 + 3s);
  EXPECT_FALSE(tickets.Check("ANA", first, "hash-1", t0 + 4s));
  EXPECT_TRUE(tickets.Check("ANA", second, "hash-1", t0 + 4s));
  EXPECT_TRUE(tickets.Check("ANA", third, "hash-1", t0 + 4s));
  EXPECT_TRUE(tickets.Check("BETO", beto, "hash-b", t0 + 4s));
  // Expired ones are forgotten when the next is issued.
  tickets.Issue("CAIO", "hash-c", t0 + 2h);
  EXPECT_EQ(tickets.Size(), 1u);
}

class LoginTicketsTest : public testing_server::ServerTest {
 protected:
  std::unique_ptr<vcl::TSocketConnection> Client(const std::string& module = appserver::kRdmOpcioPrBase) {
    return test_support::LoopbackClient(transport_->Port(), module, kOperator, "");
  }
  // A password login that asks for a ticket.
  std::string Ticket() {
    auto conn = test_support::LoopbackClient(transport_->Port(), appserver::kRdmOpcioPrBase, kOperator, kPassword);
    conn->SetAskTicket(true);
    conn->Open();
    EXPECT_FALSE(conn->Ticket().empty());
    return conn->Ticket();
  }
  void Restart() {
    transport_->Stop();
    factory_ = std::make_unique<appserver::AppSessionFactory>(appserver::ParseDbUrl(db_path_));
    transport_ = std::make_unique<net::ServerTransport>(net::ServerSettings{}, *factory_);
    transport_->Start();
  }
  static std::string Refusal(vcl::TSocketConnection& conn) {
    try {
      conn.Open();
    } catch (const vcl::EServerError& e) {
      return e.Message();
    }
    return "logged in";
  }
};

TEST_F(LoginTicketsTest, ATicketLogsInToBothModulesAndABadOneIsRefusedAsAWrongPassword) {
  const std::string ticket = Ticket();
  for (const char* module : {appserver::kRdmOpcioPrBase, appserver::kRdmCustProd}) {
    auto conn = Client(module);
    conn->SetTicket(ticket);
    conn->Open();
    EXPECT_TRUE(conn->Connected()) << module;
  }
  auto pricing = Client();
  pricing->SetTicket(ticket);
  pricing->Open();
  EXPECT_FALSE(pricing->AppServer().Call("prxFormOpcio").IsNull());

  const struct {
    const char* name;
    std::string op;
    std::string ticket;
  } refused[] = {
      {"another operator's name", "OUTRO", ticket},
      {"a changed ticket", kOperator, ticket.substr(0, ticket.size() - 1) + (ticket.back() == 'A' ? "B" : "A")},
      {"an empty ticket", kOperator, ""},
  };
  for (const auto& r : refused) {
    auto conn = test_support::LoopbackClient(transport_->Port(), appserver::kRdmOpcioPrBase, r.op, "");
    conn->SetTicket(r.ticket);
    EXPECT_EQ(Refusal(*conn), kRefused) << r.name;
  }
  // A plain password login is given no ticket, as an older client expects.
  auto plain = test_support::LoopbackClient(transport_->Port(), appserver::kRdmOpcioPrBase, kOperator, kPassword);
  plain->Open();
  EXPECT_EQ(plain->Ticket(), "");
  const std::string log = Log();
  EXPECT_EQ(log.find(ticket), std::string::npos) << "the log holds a ticket";
}

TEST_F(LoginTicketsTest, ANewPasswordOrARestartEndsTheTickets) {
  const std::string before_change = Ticket();
  {
    auto sql = Db();
    appserver::SaveOperator(*sql, kOperator, "Operador de Teste", "Outra-Senha-Longa");
  }
  auto conn = Client();
  conn->SetTicket(before_change);
  EXPECT_EQ(Refusal(*conn), kRefused);
  {
    auto sql = Db();
    appserver::SaveOperator(*sql, kOperator, "Operador de Teste", kPassword);
  }
  const std::string before_restart = Ticket();
  Restart();
  conn = Client();
  conn->SetTicket(before_restart);
  EXPECT_EQ(Refusal(*conn), kRefused);
}

// Once the server issued a ticket the connection keeps no password: it comes back after a lost
// connection with the ticket, and with nothing once the ticket is gone.
TEST_F(LoginTicketsTest, AConnectionGivenATicketForgetsThePasswordAndReconnectsWithIt) {
  auto conn = test_support::LoopbackClient(transport_->Port(), appserver::kRdmOpcioPrBase, kOperator, kPassword);
  conn->SetAskTicket(true);
  conn->Open();
  ASSERT_FALSE(conn->Ticket().empty());
  conn->Close();
  conn->Open();
  EXPECT_TRUE(conn->Connected());
  conn->Close();
  Restart();
  conn->SetPort(transport_->Port());
  EXPECT_EQ(Refusal(*conn), kRefused);
}

}  // namespace
