/*
 * Writes a kind's first line at once and counts later ones in held. The first counted line arms a
 * timer whose handler calls flush, which writes the count and opens a new window, so a steady
 * flood yields one summary per window.
 */
#include "net/RepeatLimiter.h"

#include <spdlog/spdlog.h>

namespace net {

RepeatLimiter::RepeatLimiter(asio::io_context& io, std::chrono::steady_clock::duration window)
    : io_(io), window_(window) {}

void RepeatLimiter::Log(spdlog::level::level_enum level, const std::string& kind,
                        const std::string& line) {
  Kind& k = kinds_.try_emplace(kind, io_, level).first->second;
  const auto now = std::chrono::steady_clock::now();
  // Testing held too keeps a line that arrives after the window's end, but before the timer's
  // handler, in the pending summary.
  if (now >= k.window_end && k.held == 0) {
    spdlog::log(level, "{}", line);
    k.window_end = now + window_;
    return;
  }
  ++k.held;
  if (k.armed) return;
  k.armed = true;
  k.timer.expires_at(k.window_end);
  k.timer.async_wait([this, kind](const asio::error_code& ec) {
    if (!ec) flush(kind);
  });
}

void RepeatLimiter::Flush() {
  for (auto& [kind, k] : kinds_) {
    k.timer.cancel();
    flush(kind);
  }
}

void RepeatLimiter::flush(const std::string& kind) {
  Kind& k = kinds_.at(kind);
  k.armed = false;
  if (k.held == 0) return;
  spdlog::log(k.level, "{} more {} in the last {} s", k.held, kind,
              std::chrono::duration_cast<std::chrono::seconds>(window_).count());
  k.held = 0;
  k.window_end = std::chrono::steady_clock::now() + window_;
}

}  // namespace net
