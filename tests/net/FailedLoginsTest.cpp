// The delays refused logins earn, per peer address and per operator name.
#include <gtest/gtest.h>

#include <chrono>

#include "net/FailedLogins.h"

namespace {

using namespace std::chrono_literals;

TEST(FailedLogins, DelaysGrowPerAddressAndPerNameAndAreForgotten) {
  net::LoginDelays delays;
  delays.free_failures = 2;
  delays.first_delay_ms = 100;
  delays.max_delay_ms = 350;
  delays.forget_after_s = 60;
  net::FailedLogins failures(delays);
  const auto t0 = std::chrono::steady_clock::time_point{} + 1000h;
  struct Case {
    const char* address;
    const char* op;
    std::chrono::seconds at;
    std::chrono::milliseconds delay;
  };
  const Case cases[] = {
      {"10.0.0.1", "ana", 0s, 0ms},
      {"10.0.0.1", "bia", 1s, 0ms},
      {"10.0.0.1", "caio", 2s, 100ms},   // the address's third failure
      {"10.0.0.1", "davi", 3s, 200ms},   // twice as long
      {"10.0.0.1", "eva", 4s, 350ms},    // capped
      {"10.0.0.2", "fred", 5s, 0ms},     // another address, another name
      {"10.0.0.3", "ana", 6s, 0ms},      // the name's second failure
      {"10.0.0.4", "ana", 7s, 100ms},    // its third, from a third address
      {"10.0.0.1", "gil", 70s, 0ms},     // quiet for a minute: the address starts afresh
      {"10.0.0.5", "ana", 200s, 0ms},    // and so does the name
  };
  for (const Case& k : cases) {
    EXPECT_EQ(failures.Failed(k.address, k.op, t0 + k.at), k.delay) << k.address << " " << k.op;
  }
}

}  // namespace
