#pragma once
// A call's round trip against its floors, bare loopback round trips of the same frame sizes in
// the same process: the one whose client and server wait as ours do (the figure with a target),
// and the one between two blocking sockets (for reference). They run in turn a few times over,
// since the floor moves by a factor of two from run to run on virtual machines, and each figure
// is the median of the rounds' ratios.

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "bench/support/RatioReport.h"
#include "bench/support/RawPingPong.h"
#include "net/TSocketConnection.h"

namespace bench {

constexpr int kRoundTripRounds = 5;

// The request and reply frame sizes of the call.
using FrameSizes = std::function<std::pair<std::size_t, std::size_t>()>;

inline void RegisterAgainstFloors(const std::string& call, const BenchFunction& run_call,
                                  const FrameSizes& frames) {
  const auto floor = [frames](int poll_us) {
    return [frames, poll_us](benchmark::State& state) {
      const auto [request, reply] = frames();
      RunRawPingPong(state, request, reply, poll_us);
    };
  };
  RegisterRounds({{"BM_RawPingPong", floor(0)},
                  {"BM_RawPingPongPolling", floor(vcl::TSocketSettings{}.ReplyPollMicros)},
                  {call, run_call}},
                 kRoundTripRounds);
}

// FIGURE_vs_polling against the floor that waits as ours does (with its target), and
// FIGURE_roundtrip against the blocking one, which wakes a sleeping thread on each side and is
// not a floor a polling client can be held to.
inline void PrintAgainstFloors(const RatioCollector& collector, const std::string& figure,
                               const std::string& call, const std::string& target) {
  collector.PrintMedianRatio(figure + "_vs_polling", call, "BM_RawPingPongPolling",
                             kRoundTripRounds, target);
  collector.PrintMedianRatio(figure + "_roundtrip", call, "BM_RawPingPong", kRoundTripRounds,
                             "-");
}

}  // namespace bench
