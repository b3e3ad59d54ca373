#pragma once
// The memory the calls of all logged-in connections may hold at once: a call takes its part
// before its frame is read and gives it back once it is answered; a part that does not fit
// waits, first come first served.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace net {

class CallMemory {
 public:
  explicit CallMemory(std::size_t limit) : limit_(limit) {}
  CallMemory(const CallMemory&) = delete;
  CallMemory& operator=(const CallMemory&) = delete;

  std::size_t Limit() const { return limit_; }
  std::size_t Held() const;

  // Takes `bytes` (at most Limit()) for `holder` when they fit and no one waits before it: true.
  // Otherwise queues the holder and returns false; once room is made its bytes are taken for it
  // and `granted` runs, on the thread of the Give that made the room, outside any lock.
  bool Take(std::uint64_t holder, std::size_t bytes, std::function<void()> granted);
  // The holder no longer waits: true when it was still queued, false when its bytes were taken
  // meanwhile (its `granted` has run or is running, and the holder must give them back).
  bool Withdraw(std::uint64_t holder);
  void Give(std::size_t bytes);

 private:
  struct Waiter {
    std::uint64_t holder;
    std::size_t bytes;
    std::function<void()> granted;
  };

  // With mutex_ held: the bytes of the queued ones that fit now, first come first; their
  // callbacks, to run once the lock is let go.
  std::vector<std::function<void()>> grant_waiting();

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t held_ = 0;
  std::deque<Waiter> waiting_;
};

}  // namespace net
