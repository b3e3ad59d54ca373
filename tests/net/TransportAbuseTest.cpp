// The server transport under abuse by peers that never log in, flood it with hellos or guess
// passwords: the logged-in users and the new logins of others go on being served.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "TransportFixture.h"

namespace {

using namespace transport_test;
using namespace std::chrono_literals;

std::size_t thread_count() {
  std::size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
  }
  return n;
}

std::string source(int k) { return "127.0.0." + std::to_string(k); }

// A connection from 127.0.0.1 that never sends a byte: one descriptor, where a RawClient takes
// a few, so that hundreds fit a test process's limit.
class SilentPeer {
 public:
  explicit SilentPeer(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ >= 0) ::connect(fd_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  SilentPeer(SilentPeer&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SilentPeer& operator=(SilentPeer&&) = delete;
  ~SilentPeer() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// Delays off unless a test asks for them.
net::ServerSettings settings_without_delays() {
  net::ServerSettings s;
  s.login_delays.free_failures = 1000000;
  return s;
}

class TransportAbuse : public Transport {
 protected:
  void SetUp() override {}

  // The error answered to one TSocketConnection login from 127.0.0.1 ("" when it logged in),
  // which tries a busy server again for up to busy_retry_ms.
  std::string LoginFails(int busy_retry_ms = vcl::TSocketSettings{}.BusyRetryMs) {
    try {
      auto c = Client();
      c->Settings().BusyRetryMs = busy_retry_ms;
      c->Open();
      ExpectWorks(*c);
      return "";
    } catch (const vcl::Exception& e) {
      return e.Message();
    }
  }

  // A server without delays whose password checks run `threads` at a time, flooded with
  // `count` wrong-password hellos of `op`, hello k from the address `address_of(k)`.
  std::vector<std::unique_ptr<RawClient>> FloodWithWrongPasswords(
      int threads, int count, const std::function<int(int)>& address_of, const char* op) {
    net::ServerSettings s = settings_without_delays();
    s.login_threads = threads;
    StartServer(s);
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int k = 0; k < count; ++k) {
      flood.push_back(std::make_unique<RawClient>(server_->Port(), source(address_of(k))));
      flood.back()->Send(hello_frame(op, "errada"));
    }
    return flood;
  }
};

TEST_F(TransportAbuse, SilentPeersHoldNoThreadAndOneAddressGetsOnlyItsShare) {
  net::ServerSettings s = settings_without_delays();
  s.max_waiting_per_address = 3;
  s.hello_timeout_s = 60;
  StartServer(s);
  auto logged_in = OpenClient();
  const std::size_t threads_before = thread_count();

  std::vector<std::unique_ptr<RawClient>> silent;
  for (int address = 2; address <= 21; ++address)
    for (int k = 0; k < 3; ++k) silent.push_back(std::make_unique<RawClient>(server_->Port(), source(address)));
  // A fourth one from an address takes the place of that address's oldest.
  RawClient fourth(server_->Port(), source(2));
  EXPECT_EQ(silent[0]->ErrorBeforeClose(), std::make_pair(std::string("busy"), kBusy));
  EXPECT_FALSE(fourth.ClosedByServer(200ms));
  EXPECT_FALSE(silent[1]->ClosedByServer(100ms)) << "more than the oldest made room";
  EXPECT_FALSE(silent[3]->ClosedByServer(100ms)) << "another address made room";

  EXPECT_LE(thread_count(), threads_before + 2) << "a thread per connection that never logged in";
  ExpectWorks(*logged_in);
  EXPECT_EQ(LoginFails(), "");
}

// Clerks behind a terminal server or a NAT share one address: silent connections piling up
// from it keep none of them out for long, nor does a burst of clerks logging in at once.
TEST_F(TransportAbuse, SilentConnectionsFromTheClerksOwnAddressKeepNoLoginOut) {
  StartServer(settings_without_delays());  // the hello's 5 s, 32 connections an address
  std::atomic<bool> piling{true};
  std::atomic<int> opened{0};
  // 300 at once, then one every 10 ms while the clerk logs in.
  std::thread pile([&] {
    std::vector<SilentPeer> silent;
    while (piling && silent.size() < 600) {
      silent.emplace_back(server_->Port());
      if (++opened > 300) std::this_thread::sleep_for(10ms);
    }
  });
  while (opened < 300) std::this_thread::sleep_for(5ms);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("login " + std::to_string(k));
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(LoginFails(), "");
    // Against the hello's time-out of 5 s the silent connections would hold the place for.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
  }
  piling = false;
  pile.join();
}

TEST_F(TransportAbuse, FiftyClerksStartingAtOnceFromOneAddressAllGetIn) {
  StartServer(settings_without_delays());
  factory_.check_ms = 20;  // 4 checks at a time: the last of 50 waits a quarter of a second
  constexpr int kClerks = 50;
  std::latch start(kClerks);
  std::vector<std::future<std::string>> clerks;
  for (int k = 0; k < kClerks; ++k) {
    clerks.push_back(std::async(std::launch::async, [&] {
      start.arrive_and_wait();
      return LoginFails();
    }));
  }
  int in = 0;
  for (auto& clerk : clerks) {
    const std::string failure = clerk.get();
    EXPECT_EQ(failure, "");
    in += failure.empty();
  }
  EXPECT_EQ(in, kClerks);
}

// Silent connections from many addresses, each one re-opened as soon as it is closed.
TEST_F(TransportAbuse, ConnectionsThatNeverLogInCannotKeepOthersOut) {
  net::ServerSettings s = settings_without_delays();
  s.max_waiting = 8;
  s.max_waiting_per_address = 8;
  s.hello_timeout_s = 1;
  StartServer(s);
  auto logged_in = OpenClient();

  std::atomic<bool> attacking{true};
  std::atomic<int> refused_busy{0};
  std::vector<std::thread> attackers;
  for (int k = 0; k < 16; ++k) {
    attackers.emplace_back([&, address = 2 + k % 4] {
      while (attacking) {
        try {
          RawClient raw(server_->Port(), source(address));
          if (raw.ErrorBeforeClose(3s).first == "busy") ++refused_busy;
        } catch (const std::exception&) {
        }
      }
    });
  }
  std::this_thread::sleep_for(200ms);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(LoginFails(), "") << "login " << k;
  ExpectWorks(*logged_in);
  attacking = false;
  for (std::thread& t : attackers) t.join();
  EXPECT_GT(refused_busy.load(), 0);
}

TEST_F(TransportAbuse, ALoginBeyondTheConnectionLimitIsToldTheServerIsBusy) {
  net::ServerSettings s = settings_without_delays();
  s.max_connections = 2;
  StartServer(s);
  auto first = OpenClient();
  auto second = OpenClient();
  EXPECT_EQ(LoginFails(0), kBusy);
  second->Close();
  // The server notices the close on its own thread, while the client tries again.
  EXPECT_EQ(LoginFails(), "");
  ExpectWorks(*first);
}

// Until the hello is accepted only a small frame is read; after it, frames up to the limit.
TEST_F(TransportAbuse, BeforeTheHelloOnlyASmallFrameIsAccepted) {
  StartServer({});
  RawClient announced(server_->Port());
  announced.Send(header(8u << 10));
  EXPECT_TRUE(announced.ClosedByServer()) << "kept waiting for an 8 KiB first frame";

  auto c = OpenClient();
  const std::string text(64u << 10, 'x');
  EXPECT_EQ(c->AppServer().Call("Echo", {text}), vcl::VarArrayOf({text}));
}

TEST_F(TransportAbuse, PasswordChecksRunAFewAtOnce) {
  const auto flood = FloodWithWrongPasswords(2, 16, [](int k) { return 2 + k; }, "lento");
  for (auto& raw : flood) EXPECT_EQ(raw->ErrorBeforeClose(), std::make_pair(std::string("login"), kRefused));
  EXPECT_EQ(factory_.peak.load(), 2);
}

// One address flooding the server with hellos delays another address's login by one check.
TEST_F(TransportAbuse, AddressesTakeTurnsForThePasswordCheck) {
  const auto flood = FloodWithWrongPasswords(1, 6, [](int) { return 2; }, "espera");
  auto legitimate = std::async(std::launch::async, [this] { return LoginFails(); });
  // Long enough for the server to read every hello while the first check waits.
  std::this_thread::sleep_for(300ms);
  factory_.login_gate.Open();
  EXPECT_EQ(legitimate.get(), "");
  const std::vector<std::string> order = factory_.Order();
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[1], kOperator);
}

// After a few failures an address or an operator name gets its refusals late; a good
// password is never kept waiting.
TEST_F(TransportAbuse, RepeatedFailuresAreAnsweredLate) {
  net::ServerSettings s;
  s.login_delays.free_failures = 1;
  s.login_delays.first_delay_ms = 800;
  s.login_delays.max_delay_ms = 800;
  StartServer(s);
  struct Case {
    int address;
    const char* op;
    const char* password;
    bool late;
  };
  const Case cases[] = {
      {2, "zeca", "errada", false},  // first failure of the address and of the name
      {2, "joca", "errada", true},   // the address's second
      {3, "zeca", "errada2", true},  // the name's second, from elsewhere
      {4, "tuca", "errada", false},
      {2, kOperator, kPassword, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.op) + " from " + source(k.address));
    RawClient raw(server_->Port(), source(k.address));
    const auto begin = std::chrono::steady_clock::now();
    raw.Exchange(hello_frame(k.op, k.password));
    const auto took = std::chrono::steady_clock::now() - begin;
    if (k.late)
      EXPECT_GE(took, 750ms);
    else
      EXPECT_LT(took, 500ms);
  }
}

// Large calls take memory the server bounds for one connection and for all: past its
// connection's share a call is refused at once, past what all share it waits for room, and one
// that waits too long is refused; each refusal is an error reply and the connection goes on.
TEST_F(TransportAbuse, LargeCallsTakeBoundedMemoryAndWaitOrAreRefused) {
  net::ServerSettings s = settings_without_delays();
  s.max_call_memory = 5u << 20;  // two calls of 1 MiB, twice that each, at once
  s.max_call_memory_per_connection = 3u << 20;
  s.call_memory_wait_s = 1;
  StartServer(s);
  const std::string one_mib(1u << 20, 'm');
  const auto refusal = [](vcl::TSocketConnection& c, const std::string& argument) {
    try {
      c.AppServer().Call("Echo", {argument});
      return std::string();
    } catch (const vcl::EServerError& e) {
      return e.Message();
    }
  };

  auto c = OpenClient();
  EXPECT_EQ(refusal(*c, std::string(2u << 20, 'x')),
            "A chamada excede a memória que o servidor de aplicação reserva para uma conexão (3 MiB).");
  ExpectWorks(*c);

  // Two calls hold 4 MiB while they run.
  std::vector<std::future<vcl::Variant>> holders;
  for (int k = 0; k < 2; ++k) {
    holders.push_back(std::async(std::launch::async, [this, &one_mib] {
      return OpenClient()->AppServer().Call("Block", {one_mib});
    }));
  }
  factory_.gate.WaitForWaiters(2);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal(*c, one_mib),
            "O servidor de aplicação está sem memória livre para esta chamada agora. Tente novamente "
            "em instantes.");
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 900ms) << "refused without waiting";
  ExpectWorks(*c);  // small calls take no part

  // A call that waits is served once the running ones end.
  auto waiting = std::async(std::launch::async, [&] { return c->AppServer().Call("Echo", {one_mib}); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  factory_.gate.Open();
  for (auto& h : holders) EXPECT_EQ(h.get(), "liberado");
  EXPECT_EQ(waiting.get(), vcl::VarArrayOf({one_mib}));
  ExpectWorks(*c);
}

TEST_F(TransportAbuse, RepeatedRefusalsAreSummedUpInTheLog) {
  net::ServerSettings s;
  s.max_connections = 1;
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000);
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", sink));
  StartServer(s);
  {
    auto holder = OpenClient();
    for (int k = 0; k < 100; ++k) {
      RawClient refused(server_->Port(), source(2));
      EXPECT_EQ(refused.ErrorBeforeClose().first, "busy");
    }
    server_->Stop();
  }
  spdlog::set_default_logger(previous);
  int refusal_lines = 0;
  std::string all;
  for (const std::string& line : sink->last_formatted()) {
    refusal_lines += line.find("refused") != std::string::npos;
    all += line;
  }
  EXPECT_EQ(refusal_lines, 2) << all;
  EXPECT_NE(all.find("99 more connections refused as busy"), std::string::npos) << all;
}

}  // namespace
