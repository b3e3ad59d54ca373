// A server call through TSocketConnection and ServerTransport against a raw loopback ping-pong of
// the same frame sizes: what the transport adds to the bare socket round trip.
#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <map>
#include <thread>

#include <asio.hpp>
#include <spdlog/spdlog.h>

#include "net/Frame.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/VariantMsgpack.h"

namespace {

const char* const kServerName = "PED05906.rdmOpcioPrBase";
const char* const kArgument = "0001";

class EchoSession : public net::Session {
 public:
  vcl::Variant Call(const std::string&, vcl::VariantArray& args) override {
    return args.empty() ? vcl::Variant(vcl::Null) : args[0];
  }
};

class EchoFactory : public net::SessionFactory {
 public:
  std::unique_ptr<net::Session> Open(const std::string&, const std::string&,
                                     const std::string&) override {
    return std::make_unique<EchoSession>();
  }
};

// The frames a call of Echo("0001") exchanges, to give the raw ping-pong the same sizes.
std::size_t call_frame_size() {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(3);
  pk.pack("id");
  pk.pack(1);
  pk.pack("method");
  pk.pack("Echo");
  pk.pack("args");
  pk.pack_array(1);
  vcl::PackVariant(pk, kArgument);
  return net::EncodeFrame(buf).size();
}

std::size_t reply_frame_size() {
  msgpack::sbuffer buf;
  msgpack::packer<msgpack::sbuffer> pk(buf);
  pk.pack_map(3);
  pk.pack("id");
  pk.pack(1);
  pk.pack("result");
  vcl::PackVariant(pk, kArgument);
  pk.pack("refs");
  pk.pack_array(1);
  vcl::PackVariant(pk, kArgument);
  return net::EncodeFrame(buf).size();
}

void BM_CallRoundTrip(benchmark::State& state) {
  EchoFactory factory;
  net::ServerTransport server({}, factory);
  server.Start();
  vcl::TSocketConnection conn;
  conn.SetHost("127.0.0.1");
  conn.SetPort(server.Port());
  conn.SetServerName(kServerName);
  conn.Open();
  for (auto _ : state) benchmark::DoNotOptimize(conn.AppServer().Call("Echo", {kArgument}));
}
BENCHMARK(BM_CallRoundTrip)->UseRealTime();

void BM_RawPingPong(benchmark::State& state) {
  const std::size_t request = call_frame_size();
  const std::size_t reply = reply_frame_size();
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
BENCHMARK(BM_RawPingPong)->UseRealTime();

// Keeps the time per iteration of each benchmark for the ratio lines.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  const auto call = collector.seconds.find("BM_CallRoundTrip/real_time");
  const auto raw = collector.seconds.find("BM_RawPingPong/real_time");
  if (call == collector.seconds.end() || raw == collector.seconds.end() || raw->second <= 0) {
    std::cout << "ratio call_roundtrip - target 2\n";
    return 0;
  }
  std::cout << "ratio call_roundtrip " << call->second / raw->second << " target 2\n";
  return 0;
}
