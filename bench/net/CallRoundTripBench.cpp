// A server call through TSocketConnection and ServerTransport, with a session that only echoes,
// against its floor: a bare loopback client and server in this same process, on their own
// threads as ours are, sending frames of the same byte sizes as the call's request and reply and
// waiting for them as our client and server do (bench/support/RawPingPong.h). What the transport
// adds to the bare round trip: framing, msgpack, dispatch.
#include <benchmark/benchmark.h>

#include <array>
#include <iostream>
#include <map>
#include <thread>

#include <asio.hpp>
#include <spdlog/spdlog.h>

#include "bench/support/Frames.h"
#include "bench/support/RoundTrip.h"
#include "net/Frame.h"
#include "net/ServerTransport.h"
#include "net/TSocketConnection.h"
#include "platform/VariantMsgpack.h"

namespace {

// Runs a server and a client in one process and times a call whose handler does almost nothing, so
// that the cost left is the transport's. EchoFactory gives the server a session that returns its
// first argument, and the two size functions build matching frames for the raw exchange. main
// registers the call with those sizes and prints the ratios after the run.
const char* const kServerName = "PED05906.rdmOpcioPrBase";
const char* const kArgument = "0001";

class EchoSession : public net::Session {
 public:
  // Without arguments the answer is Null, so reading args[0] never goes past the end.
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
std::size_t call_frame_size() { return bench::CallFrame("Echo", kArgument).size(); }

std::size_t reply_frame_size() { return bench::ReplyFrame(kArgument).size(); }

void BM_CallRoundTrip(benchmark::State& state) {
  // The declaration order matters: locals are destroyed in reverse, so the connection goes first,
  // then the server, and last the factory the server was given.
  EchoFactory factory;
  net::ServerTransport server({}, factory);
  server.Start();
  vcl::TSocketConnection conn;
  conn.SetHost("127.0.0.1");
  // The port is asked of the started server, not fixed here, so client and server cannot disagree
  // on it.
  conn.SetPort(server.Port());
  conn.SetServerName(kServerName);
  conn.Open();
  for (auto _ : state) benchmark::DoNotOptimize(conn.AppServer().Call("Echo", {kArgument}));
}


}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);
  benchmark::Initialize(&argc, argv);
  bench::RegisterAgainstFloors("BM_CallRoundTrip", BM_CallRoundTrip, [] {
    return std::pair{call_frame_size(), reply_frame_size()};
  });
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  bench::PrintAgainstFloors(collector, "call", "BM_CallRoundTrip", "1.15");
  return 0;
}
