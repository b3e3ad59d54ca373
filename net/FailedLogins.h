#pragma once
// Refused logins counted per peer address and per operator name, and the delay they earn.

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "net/ServerTransport.h"

namespace net {

// A refused login's answer is held back once its address or its operator name has failed more
// than a few times lately, so that guessing passwords gets slow. Names are kept only as hashes:
// one may be a password typed into the wrong field. Not thread-safe.
class FailedLogins {
 public:
  using Clock = std::chrono::steady_clock;

  explicit FailedLogins(const LoginDelays& delays);

  // Counts one more failure and tells how long to hold back its answer.
  Clock::duration Failed(const std::string& address, const std::string& op,
                         Clock::time_point now = Clock::now());

 private:
  struct Failures {
    unsigned count = 0;
    Clock::time_point last{};
  };

  template <typename Key>
  unsigned bump(std::map<Key, Failures>& records, const Key& key, Clock::time_point now);

  const LoginDelays delays_;
  std::map<std::string, Failures> by_address_;
  std::map<std::size_t, Failures> by_operator_;
};

}  // namespace net
