#pragma once
// The floors of a server call: bare loopback round trips of frames of the same sizes, without
// framing, msgpack or a session. One between two blocking sockets; one whose client and server
// wait the way TSocketConnection and ServerTransport do.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace bench {

// A non-blocking socket's own wait returns at once: poll the descriptor instead.
inline void WaitFor(asio::ip::tcp::socket& s, short events) {
  pollfd p{s.native_handle(), events, 0};
  ::poll(&p, 1, -1);
}

// The server's side as ServerTransport serves a logged-in connection: one thread runs an
// io_context of the connection's own, reads with async_read_some into a 64 KiB chunk, and
// writes the reply in place on the non-blocking socket (asynchronously only when it would block).
class PollingPeer {
 public:
  // Accepts one connection into an io_context of its own.
  PollingPeer(asio::ip::tcp::acceptor& acceptor, std::size_t request, std::size_t reply)
      : socket_(acceptor.accept(io_)), request_(request), out_(reply, 'x') {
    socket_.set_option(asio::ip::tcp::no_delay(true));
    socket_.non_blocking(true);
  }

  void Run() {
    Read();
    io_.run();
  }

 private:
  void Read() {
    socket_.async_read_some(asio::buffer(chunk_), [this](const asio::error_code& ec,
                                                         std::size_t n) {
      if (ec) return;
      got_ += n;
      while (got_ >= request_) {
        got_ -= request_;
        if (!Answer()) return;
      }
      Read();
    });
  }

  // False when the rest of the reply went asynchronously (reading resumes after it).
  bool Answer() {
    asio::error_code ec;
    const std::size_t sent = socket_.write_some(asio::buffer(out_), ec);
    if (!ec && sent == out_.size()) return true;
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) return false;
    asio::async_write(socket_, asio::buffer(out_) + sent,
                      [this](const asio::error_code& wec, std::size_t) {
                        if (!wec) Read();
                      });
    return false;
  }

  asio::io_context io_{1};
  asio::ip::tcp::socket socket_;
  const std::size_t request_;
  const std::vector<char> out_;
  std::array<char, 64 * 1024> chunk_{};
  std::size_t got_ = 0;
};

// poll_us > 0: both ends wait as ours do. The client writes in place on its non-blocking
// socket and polls for the reply that long, yielding in between, before it blocks; the server
// is a PollingPeer. poll_us <= 0: plain blocking reads and writes on both ends.
inline void RunRawPingPong(benchmark::State& state, std::size_t request, std::size_t reply,
                           int poll_us = 0) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread peer([&] {
    if (poll_us > 0) {
      PollingPeer(acceptor, request, reply).Run();
      return;
    }
    asio::ip::tcp::socket s = acceptor.accept();
    s.set_option(asio::ip::tcp::no_delay(true));
    std::vector<char> in(request);
    const std::vector<char> out(reply, 'x');
    asio::error_code ec;
    while (asio::read(s, asio::buffer(in), ec) == request && !ec) asio::write(s, asio::buffer(out), ec);
  });
  asio::ip::tcp::socket client(io);
  client.connect(acceptor.local_endpoint());
  client.set_option(asio::ip::tcp::no_delay(true));
  const std::vector<char> out(request, 'y');
  std::array<char, 64 * 1024> chunk{};
  if (poll_us <= 0) {
    std::vector<char> in(reply);
    for (auto _ : state) {
      asio::write(client, asio::buffer(out));
      asio::read(client, asio::buffer(in));
    }
  } else {
    client.non_blocking(true);
    for (auto _ : state) {
      for (std::size_t sent = 0; sent < request;) {
        asio::error_code ec;
        sent += client.write_some(asio::buffer(out) + sent, ec);
        if (ec == asio::error::would_block) WaitFor(client, POLLOUT);
      }
      std::size_t got = 0;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(poll_us);
      while (got < reply) {
        asio::error_code ec;
        got += client.read_some(asio::buffer(chunk.data(), std::min(chunk.size(), reply - got)), ec);
        if (ec == asio::error::would_block) {
          if (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
          else
            WaitFor(client, POLLIN);
        } else if (ec) {
          state.SkipWithError(ec.message().c_str());
          break;
        }
      }
    }
  }
  client.shutdown(asio::ip::tcp::socket::shutdown_both);
  client.close();
  peer.join();
}

}  // namespace bench
