#pragma once
// The floor of a server call: a bare loopback round trip of frames of the same sizes between
// two blocking sockets.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <cstddef>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace bench {

// A non-blocking socket's own wait returns at once: poll the descriptor instead.
inline void WaitFor(asio::ip::tcp::socket& s, short events) {
  pollfd p{s.native_handle(), events, 0};
  ::poll(&p, 1, -1);
}

// poll_us > 0: the client polls for each reply that long before it blocks, as our client does,
// for a floor that is not slowed by waking a sleeping thread.
inline void RunRawPingPong(benchmark::State& state, std::size_t request, std::size_t reply,
                           int poll_us = 0) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::thread peer([&] {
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
  std::vector<char> in(reply);
  if (poll_us <= 0) {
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
        got += client.read_some(asio::buffer(in) + got, ec);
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
  client.close();
  peer.join();
}

}  // namespace bench
