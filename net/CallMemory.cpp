#include "net/CallMemory.h"

#include <algorithm>
#include <vector>

namespace net {

std::size_t CallMemory::Held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool CallMemory::Take(std::uint64_t holder, std::size_t bytes, std::function<void()> granted) {
  std::lock_guard lock(mutex_);
  // Queued ones go first, so that a large part is not passed over for ever by small ones.
  if (waiting_.empty() && held_ + bytes <= limit_) {
    held_ += bytes;
    return true;
  }
  waiting_.push_back({holder, bytes, std::move(granted)});
  return false;
}

bool CallMemory::Withdraw(std::uint64_t holder) {
  std::vector<std::function<void()>> granted;
  {
    std::lock_guard lock(mutex_);
    const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                                 [holder](const Waiter& w) { return w.holder == holder; });
    if (it == waiting_.end()) return false;
    waiting_.erase(it);
    // The one withdrawn may have been what held back those behind it.
    granted = grant_waiting();
  }
  for (auto& g : granted) g();
  return true;
}

void CallMemory::Give(std::size_t bytes) {
  std::vector<std::function<void()>> granted;
  {
    std::lock_guard lock(mutex_);
    held_ -= std::min(bytes, held_);
    granted = grant_waiting();
  }
  for (auto& g : granted) g();
}

std::vector<std::function<void()>> CallMemory::grant_waiting() {
  std::vector<std::function<void()>> granted;
  while (!waiting_.empty() && held_ + waiting_.front().bytes <= limit_) {
    held_ += waiting_.front().bytes;
    granted.push_back(std::move(waiting_.front().granted));
    waiting_.pop_front();
  }
  return granted;
}

}  // namespace net
