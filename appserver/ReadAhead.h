#pragma once
// Chunks of work made ahead on a thread of their own (reads on a session of their own, beside a
// write transaction), handed over in their order, a few at most waiting.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>

namespace appserver {

template <class Chunk>
class ReadAhead {
 public:
  // Hands a chunk over; false once the reader is asked to stop.
  using Push = std::function<bool(Chunk&&)>;

  // `produce` runs on the thread, pushing its chunks; whatever it throws is raised by Next.
  explicit ReadAhead(std::function<void(const Push&)> produce) : produce_(std::move(produce)) {
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
  }
  // Stops the thread and waits for it, also when not every chunk was taken.
  ~ReadAhead() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next chunk; nothing once the last was taken.
  std::optional<Chunk> Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !chunks_.empty() || done_; });
    if (chunks_.empty()) {
      if (error_) std::rethrow_exception(error_);
      return std::nullopt;
    }
    Chunk chunk = std::move(chunks_.front());
    chunks_.pop_front();
    changed_.notify_all();
    return chunk;
  }

 private:
  static constexpr std::size_t kWaiting = 4;

  void run(std::stop_token stop) {
    std::exception_ptr error;
    try {
      produce_([&](Chunk&& chunk) {
        std::unique_lock lock(mutex_);
        if (!changed_.wait(lock, stop, [&] { return chunks_.size() < kWaiting; })) return false;
        chunks_.push_back(std::move(chunk));
        changed_.notify_all();
        return true;
      });
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard lock(mutex_);
    done_ = true;
    error_ = std::move(error);
    changed_.notify_all();
  }

  std::function<void(const Push&)> produce_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<Chunk> chunks_;
  bool done_ = false;
  std::exception_ptr error_;
  std::jthread thread_;  // last: started once the rest is there, stopped before it goes
};

}  // namespace appserver
