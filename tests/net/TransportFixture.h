#pragma once
// A server transport over an echoing session factory, and a client that speaks raw bytes.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "net/Frame.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/Exceptions.h"
#include "tests/support/LoopbackClient.h"

namespace transport_test {

using vcl::Variant;
using vcl::VariantArray;

inline const char* const kServerName = "PED05906.rdmOpcioPrBase";
inline const char* const kOperator = "ana";
inline const char* const kPassword = "segredo-123";
inline const std::string kLost = "A conexão com o servidor de aplicação foi perdida.";
inline const std::string kTimeout = "O servidor de aplicação não respondeu a tempo.";
inline const std::string kBadReply = "O servidor de aplicação enviou uma resposta inválida.";
inline const std::string kNotOpen = "Conexão com o servidor de aplicação não está aberta.";
inline const std::string kRefused = "Operador ou senha inválidos.";
inline const std::string kBusy = "Servidor ocupado. Tente novamente em instantes.";

// Holds calls of "Block" until the test lets them go.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitForWaiters(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

class EchoSession : public net::Session {
 public:
  explicit EchoSession(Gate& gate) : gate_(gate) {}

  Variant Call(const std::string& method, VariantArray& args) override {
    if (method == "Echo") return vcl::VarArrayOf(args);
    if (method == "Put") {  // the first half of the arguments takes the values of the second
      const std::size_t n = args.size() / 2;
      for (std::size_t i = 0; i < n; ++i) args[i] = args[n + i];
      return static_cast<int>(n);
    }
    if (method == "Block") {
      gate_.Wait();
      return "liberado";
    }
    if (method == "Big") return std::string(static_cast<std::size_t>(args.at(0).AsInteger()), 'x');
    if (method == "Throw") throw std::runtime_error("tabela SECRETA corrompida");
    if (method == "Refuse") throw net::CallError("args", "Quantidade de argumentos inválida.");
    throw net::CallError("method", "Método desconhecido: " + method + ".");
  }

 private:
  Gate& gate_;
};

// Logs "ana" in with "segredo-123". It counts the logins checked at once and records the
// operators in the order they were checked; "lento" takes a while to check and "espera" waits
// for login_gate; every check takes check_ms, as a password hash does.
class EchoFactory : public net::SessionFactory {
 public:
  std::unique_ptr<net::Session> Open(const std::string& server, const std::string& op,
                                     const std::string& password) override {
    const int now = ++running;
    for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    {
      std::lock_guard lock(order_mutex);
      order.push_back(op);
    }
    if (const int ms = check_ms.load(); ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    if (op == "lento") std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (op == "espera") login_gate.Wait();
    --running;
    if (op == "bloqueado") throw net::CallError("login", "Operador bloqueado.");
    if (server != kServerName || op != kOperator || password != kPassword) return nullptr;
    return std::make_unique<EchoSession>(gate);
  }

  std::vector<std::string> Order() {
    std::lock_guard lock(order_mutex);
    return order;
  }

  Gate gate;
  Gate login_gate;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<int> check_ms{0};

 private:
  std::mutex order_mutex;
  std::vector<std::string> order;
};

inline std::vector<char> frame_of_map(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fill) {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  fill(pk);
  return net::EncodeFrame(buf);
}

// The one connection a fake server accepts, read frame by frame.
class FakePeer {
 public:
  explicit FakePeer(asio::ip::tcp::acceptor& acceptor) : socket_(acceptor.accept()) {}

  // The next frame's body; nullopt once the client has gone.
  std::optional<std::vector<char>> Next() {
    for (;;) {
      if (auto body = decoder_.Next()) return body;
      asio::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(chunk_), ec);
      if (ec) return std::nullopt;
      decoder_.Feed(chunk_.data(), n);
    }
  }

  void Send(const std::vector<char>& frame) { asio::write(socket_, asio::buffer(frame)); }

  // Reads the hello and accepts it; false when the client went away first.
  bool AcceptHello() {
    if (!Next()) return false;
    Send(frame_of_map([](auto& pk) {
      pk.pack_map(1);
      pk.pack("ok");
      pk.pack(true);
    }));
    return true;
  }

 private:
  asio::ip::tcp::socket socket_;
  net::FrameDecoder decoder_;
  std::array<char, 4096> chunk_{};
};

inline std::vector<char> hello_frame(const std::string& op = kOperator,
                                     const std::string& password = kPassword) {
  return net::EncodeHello(kServerName, op, password);
}

inline std::vector<char> echo_frame(std::uint64_t id) {
  return frame_of_map([id](auto& pk) {
    pk.pack_map(3);
    pk.pack("id");
    pk.pack(id);
    pk.pack("method");
    pk.pack("Echo");
    pk.pack("args");
    pk.pack_array(1);
    pk.pack("oi");
  });
}

inline std::vector<char> header(std::uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
}

// A client that speaks bytes, to send what TSocketConnection never would. It may connect from
// another loopback address (127.0.0.2, ...), as a peer elsewhere on the network would.
class RawClient {
 public:
  explicit RawClient(unsigned short port, const std::string& source = "127.0.0.1") {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind({asio::ip::make_address(source), 0});
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }
  void Send(const std::vector<char>& bytes) { asio::write(socket_, asio::buffer(bytes)); }
  void ShutdownSend() { socket_.shutdown(asio::ip::tcp::socket::shutdown_send); }

  // Reads until the server ends the connection (true) or nothing more comes for a long while.
  bool ClosedByServer(std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    bool closed = false;
    bool done = false;
    std::function<void()> read = [&] {
      socket_.async_read_some(asio::buffer(chunk_), [&](const asio::error_code& ec, std::size_t n) {
        if (ec) {
          closed = ec == asio::error::eof || ec == asio::error::connection_reset;
          done = true;
          return;
        }
        decoder_.Feed(chunk_.data(), n);
        read();
      });
    };
    read();
    io_.run_for(wait);
    if (!done) {
      socket_.close();
      io_.restart();
      io_.run();
    }
    return closed;
  }

  // The next whole frame the server sent.
  std::optional<std::vector<char>> Received() { return decoder_.Next(); }

  // The error the server answered before closing: {code, message}, or empty strings.
  std::pair<std::string, std::string> ErrorBeforeClose(
      std::chrono::milliseconds wait = std::chrono::seconds(20)) {
    if (!ClosedByServer(wait)) return {};
    const auto body = Received();
    if (!body) return {"", ""};
    const auto reply = net::UnpackMap(*body);
    const msgpack::object* error = net::FindKey(reply.get(), "error");
    if (!error) return {};
    const msgpack::object* code = net::FindKey(*error, "code");
    const msgpack::object* message = net::FindKey(*error, "message");
    return {code ? code->as<std::string>() : "", message ? message->as<std::string>() : ""};
  }

  // Sends a frame and waits for one back.
  std::vector<char> Exchange(const std::vector<char>& frame) {
    Send(frame);
    for (;;) {
      if (auto body = decoder_.Next()) return *body;
      const std::size_t n = socket_.read_some(asio::buffer(chunk_));
      decoder_.Feed(chunk_.data(), n);
    }
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_{io_};
  std::array<char, 4096> chunk_{};
  net::FrameDecoder decoder_{1 << 20};
};

class Transport : public ::testing::Test {
 protected:
  void SetUp() override { StartServer({}); }
  void TearDown() override {
    factory_.gate.Open();
    factory_.login_gate.Open();
    server_.reset();
  }

  void StartServer(net::ServerSettings settings) {
    server_.reset();
    server_ = std::make_unique<net::ServerTransport>(std::move(settings), factory_);
    server_->Start();
  }

  std::unique_ptr<vcl::TSocketConnection> Client(const std::string& server = kServerName,
                                                 const std::string& op = kOperator,
                                                 const std::string& password = kPassword) {
    return test_support::LoopbackClient(server_->Port(), server, op, password);
  }

  std::unique_ptr<vcl::TSocketConnection> OpenClient() {
    auto c = Client();
    c->Open();
    return c;
  }

  static void ExpectWorks(vcl::TSocketConnection& c) {
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(c.AppServer().Call("Echo", {"ok"}), vcl::VarArrayOf({"ok"}));
  }

  EchoFactory factory_;
  std::unique_ptr<net::ServerTransport> server_;
};

// A transport whose server starts with one setting changed from the defaults, a fixture a
// setting: using SmallFrames = TransportWith<[](net::ServerSettings& s) { s.max_frame = 4096; }>;
template <auto Setting>
class TransportWith : public Transport {
 protected:
  void SetUp() override {
    net::ServerSettings s;
    Setting(s);
    StartServer(std::move(s));
  }
};

}  // namespace transport_test
