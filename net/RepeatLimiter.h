#pragma once
// Log lines a peer can cause at will, written once per window and otherwise summed up.

#include <chrono>
#include <map>
#include <string>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <spdlog/common.h>

namespace net {

// The first line of each kind is written; the others of its window are only counted, and one
// line tells how many there were when the window ends. Used from the io_context's thread only.
class RepeatLimiter {
 public:
  explicit RepeatLimiter(asio::io_context& io,
                         std::chrono::steady_clock::duration window = std::chrono::seconds(10));

  // `kind` names the event in the plural, for the summary ("refused logins").
  void Log(spdlog::level::level_enum level, const std::string& kind, const std::string& line);
  // Writes the summaries still pending at once (the server is stopping).
  void Flush();

 private:
  struct Kind {
    Kind(asio::io_context& io, spdlog::level::level_enum l) : timer(io), level(l) {}
    asio::steady_timer timer;
    spdlog::level::level_enum level;
    std::chrono::steady_clock::time_point window_end{};
    std::size_t held = 0;
    bool armed = false;
  };

  void flush(const std::string& kind);

  asio::io_context& io_;
  const std::chrono::steady_clock::duration window_;
  std::map<std::string, Kind> kinds_;
};

}  // namespace net
