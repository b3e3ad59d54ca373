/*
 * Counts each refused login under both its address and its operator name, and derives the delay
 * from the higher count. Changing only one of the two therefore does not escape the delay.
 */
#include "net/FailedLogins.h"

#include <algorithm>
#include <functional>

namespace net {
namespace {

// Only a flood of distinct names fills the table: its records then start afresh.
constexpr std::size_t kMaxRecords = 10000;

}  // namespace

FailedLogins::FailedLogins(const LoginDelays& delays) : delays_(delays) {}

FailedLogins::Clock::duration FailedLogins::Failed(const std::string& address,
                                                   const std::string& op, Clock::time_point now) {
  const unsigned n = std::max(bump(by_address_, address, now),
                              bump(by_operator_, std::hash<std::string>{}(op), now));
  if (n <= delays_.free_failures || delays_.first_delay_ms <= 0) return Clock::duration::zero();
  // With 3 free failures and a first delay of 1000 ms, the fourth failure waits 1000 ms, the fifth
  // 2000 and the sixth 4000, up to max_delay_ms. The limit of 20 keeps the shift within long long.
  const unsigned doublings = std::min(n - delays_.free_failures - 1, 20u);
  const long long ms = std::min<long long>(static_cast<long long>(delays_.first_delay_ms)
                                               << doublings,
                                           delays_.max_delay_ms);
  return std::chrono::milliseconds(ms);
}

template <typename Key>
unsigned FailedLogins::bump(std::map<Key, Failures>& records, const Key& key,
                            Clock::time_point now) {
  const auto forget = std::chrono::seconds(delays_.forget_after_s);
  // Expired records go first; the whole table is dropped only if that frees nothing.
  if (records.size() >= kMaxRecords) {
    std::erase_if(records, [&](const auto& r) { return now - r.second.last > forget; });
    if (records.size() >= kMaxRecords) records.clear();
  }
  Failures& f = records[key];
  // A pause longer than the forget time restarts this key's count at one.
  if (f.count > 0 && now - f.last > forget) f.count = 0;
  f.last = now;
  return ++f.count;
}

}  // namespace net
