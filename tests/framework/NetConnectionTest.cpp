/*
 * Runs the client connection against a real server on the local machine. The login and the address
 * come from the Morvala session: a callback copies host and port from it before a connect and
 * counts how often that happens, which is how the tests tell a new connection from a reused one.
 * Further tests cover a refused login, a server with no place left and a reply over the size
 * limit. A test that changes the session or restarts the transport has to do so before the connect
 * that should see it.
 */
#include "framework/TNetConnection.h"

#include <gtest/gtest.h>

#include "framework/Consiste.h"
#include "framework/Lib00500.h"
#include "framework/Morvala.h"
#include "framework/Showavi.h"
#include "platform/HeadlessBackend.h"
#include "tests/appserver/ServerFixture.h"

#include <chrono>
#include <thread>

namespace {

class NetConnectionTest : public testing_server::ServerTest {
 protected:
  void SetUp() override {
    testing_server::ServerTest::SetUp();
    Morvala::Session session;
    session.web_url = "127.0.0.1";
    session.web_port = transport_->Port();
    session.operador = testing_server::kOperator;
    session.password = testing_server::kPassword;
    Morvala::SetSession(session);
    net.SetServerName(appserver::kRdmCustProd);
    net.SetThrowException(false);
    // Host and port are read from the session at connect time, so a test can put in another
    // session without touching net.
    net.BeforeConnect = [this](vcl::TSocketConnection& c) {
      ++before_connect;
      c.SetHost(Morvala::WebURL());
      c.SetPort(Morvala::WebPort());
    };
  }
  void TearDown() override {
    // The connection is closed while its server still runs, and before the session is reset.
    net.Close();
    Morvala::Reset();
    testing_server::ServerTest::TearDown();
  }

  frm::TNetConnection net{nullptr};
  int before_connect = 0;
};

TEST_F(NetConnectionTest, CostTypesConnectFirstAndNumberTheirEntries) {
  ASSERT_FALSE(net.Connected());
  // The list call also fills what NumeroTipoCusto and CodigoTipoCusto answer from, so it has to
  // come first. They take a zero-based position: 0 is number 1, 2 is number 3, and positions
  // outside the list give -1.
  const auto names = Lib00500::ListaTipoCusto(net, nullptr);
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(before_connect, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"Custo Atual", "Custo Médio", "Custo Anterior"}));
  EXPECT_EQ(Lib00500::NumeroTipoCusto(0), 1);
  EXPECT_EQ(Lib00500::NumeroTipoCusto(2), 3);
  EXPECT_EQ(Lib00500::CodigoTipoCusto(1), "02");
  EXPECT_EQ(Lib00500::NumeroTipoCusto(3), -1);
  EXPECT_EQ(Lib00500::NumeroTipoCusto(-1), -1);

  Lib00500::ListaTipoCusto(net, nullptr);  // already connected: no second connect
  EXPECT_EQ(before_connect, 1);
}

TEST_F(NetConnectionTest, ACallOpensAClosedConnectionAndKeepsAnOpenOne) {
  // The lambda does not connect by itself; OpenAppServer has to do it when the connection is
  // closed.
  const auto call = [this] {
    Consiste::CheckResultServ(net.OpenAppServer().Call("GetTiposCusto"), true, 0);
  };
  call();
  EXPECT_TRUE(net.Connected());
  call();
  EXPECT_EQ(before_connect, 1);
  net.Close();  // as a lost connection leaves it
  call();
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(before_connect, 2);
}

TEST_F(NetConnectionTest, LogsInAsTheSessionOperator) {
  Morvala::Session wrong;
  wrong.web_url = "127.0.0.1";
  wrong.web_port = transport_->Port();
  wrong.operador = testing_server::kOperator;
  wrong.password = "outra-senha";
  Morvala::SetSession(wrong);
  EXPECT_THROW(net.SetConnected(true), vcl::EServerError);
  EXPECT_FALSE(net.Connected());
  // A refused password must not turn up in the server's log either.
  EXPECT_EQ(Log().find("outra-senha"), std::string::npos);

  // Only the password differs, and the same net object logs in: a refused login leaves nothing
  // behind that blocks the next.
  Morvala::Session right = wrong;
  right.password = testing_server::kPassword;
  Morvala::SetSession(right);
  net.SetConnected(true);
  EXPECT_TRUE(net.Connected());
  net.SetConnected(false);
  EXPECT_FALSE(net.Connected());
}

// A busy server is tried again with the busy animation showing, hidden once the connection is
// in; the user sees "busy" only when the server stays busy for the whole wait.
TEST_F(NetConnectionTest, ABusyServerShowsTheBusyAnimationWhileTheConnectionTriesAgain) {
  vcl::HeadlessBackend backend;
  vcl::Application().SetBackend(&backend);
  net::ServerSettings settings;
  settings.max_connections = 1;
  // The limit is given when a transport is made, so the fixture's own is replaced. The session is
  // then built again with the new transport's port.
  transport_->Stop();
  transport_ = std::make_unique<net::ServerTransport>(settings, *factory_);
  transport_->Start();
  Morvala::Session session;
  session.web_url = "127.0.0.1";
  session.web_port = transport_->Port();
  session.operador = testing_server::kOperator;
  session.password = testing_server::kPassword;
  Morvala::SetSession(session);

  auto other = Connect();  // the one place the server has
  // Frees the only place after 400 ms, so the connect below starts against a full server and
  // succeeds on a later try.
  std::thread leaves([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    other->Close();
  });
  int shown_while_waiting = 0;
  // Counted at the moment the connection is in: 1 means the animation came up during the wait.
  net.AfterConnect = [&](vcl::TSocketConnection&) { shown_while_waiting = backend.BusyShownCount(); };
  net.SetConnected(true);
  leaves.join();
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(shown_while_waiting, 1);
  EXPECT_FALSE(backend.BusyVisible());
  EXPECT_EQ(Showavi::BusyDepth(), 0);
  // Gives the place back, or the fixture could not connect the holder that keeps it for the second
  // half.
  net.Close();

  auto holder = Connect();
  // The holder does not leave, so this ends the wait after 300 ms and the busy error comes out.
  net.Settings().BusyRetryMs = 300;
  try {
    net.SetConnected(true);
    ADD_FAILURE() << "logged in past a full server";
  } catch (const vcl::EServerError& e) {
    EXPECT_EQ(e.Message(), "Servidor ocupado. Tente novamente em instantes.");
  }
  EXPECT_FALSE(net.Connected());
  // One showing for each of the two waits, however many tries a wait took.
  EXPECT_EQ(backend.BusyShownCount(), 2);
  EXPECT_FALSE(backend.BusyVisible());
  EXPECT_EQ(Showavi::BusyDepth(), 0);
  // The backend is local to this test, so the application must let go of it before it is
  // destroyed.
  vcl::Application().SetBackend(nullptr);
}

// The largest reply the connection takes is the session's: a list over it is refused as a
// broken reply, within it the list comes.
TEST_F(NetConnectionTest, TheFrameLimitIsTheSessions) {
  Morvala::Session session;
  session.web_url = "127.0.0.1";
  session.web_port = transport_->Port();
  session.operador = testing_server::kOperator;
  session.password = testing_server::kPassword;
  session.max_frame = 512;  // the product list of the fixture takes more
  Morvala::SetSession(session);
  // GetProduto is called on another server object than the one SetUp names.
  net.SetServerName(appserver::kRdmOpcioPrBase);
  try {
    net.OpenAppServer().Call("GetProduto", {"0001", 3});
    ADD_FAILURE() << "a reply over the session's limit was taken";
  } catch (const vcl::ESocketError& e) {
    EXPECT_EQ(e.Message(), "O servidor de aplicação enviou uma resposta inválida.");
  }
  // The same net takes the higher limit from the session on its next call, without being set up
  // again.
  session.max_frame = 1u << 20;
  Morvala::SetSession(session);
  const vcl::Variant list = net.OpenAppServer().Call("GetProduto", {"0001", 3});
  EXPECT_EQ(list[0].AsInteger(), 0);
}

}  // namespace
