#pragma once
// The floor of a server call: a bare loopback round trip of frames of the same sizes between
// two blocking sockets.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <thread>
#include <vector>

#include <asio.hpp>

namespace bench {

inline void RunRawPingPong(benchmark::State& state, std::size_t request, std::size_t reply) {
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
  for (auto _ : state) {
    asio::write(client, asio::buffer(out));
    asio::read(client, asio::buffer(in));
  }
  client.close();
  peer.join();
}

}  // namespace bench
