/*
 * Builds the program's logger on standard error in one of two forms. MakeServerLogger asks
 * IsJournalStream whether the journal is reading the stream, and that one answer selects both the
 * sink and the pattern. In the journal's form, JournalPriority writes the prefix that carries each
 * message's level.
 */
#include "appserver/ServerLog.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace appserver {

namespace {

// syslog's priorities, which the journal takes from a "<N>" at a line's start.
class JournalPriority : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    // Starts at informational, which also serves for a level the switch does not list.
    char digit = '6';
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug: digit = '7'; break;
      case spdlog::level::info: digit = '6'; break;
      case spdlog::level::warn: digit = '4'; break;
      case spdlog::level::err: digit = '3'; break;
      case spdlog::level::critical: digit = '2'; break;
      default: break;
    }
    dest.push_back('<');
    dest.push_back(digit);
    dest.push_back('>');
  }
  // spdlog clones custom flags when it copies a formatter; with no state here, a new object is an
  // exact copy.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<JournalPriority>();
  }
};

// Succeeds only if the whole text is a number that fits: "12x", an empty text and an overflow all
// fail.
template <class T>
bool parse_number(std::string_view text, T& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool IsJournalStream(const char* journal_stream, int fd) {
  if (journal_stream == nullptr) return false;
  const std::string_view text = journal_stream;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned long long device = 0, inode = 0;
  if (!parse_number(text.substr(0, colon), device) || !parse_number(text.substr(colon + 1), inode))
    return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  // Both numbers must match, since an inode is unique only within its device. The variable alone
  // proves nothing: a child process can inherit it and have its standard error redirected
  // elsewhere.
  return static_cast<unsigned long long>(st.st_dev) == device &&
         static_cast<unsigned long long>(st.st_ino) == inode;
}

std::string LogPattern(bool journal) {
  // The flag %* is the one MakeServerLogger registers for JournalPriority, and %v is the bare
  // message, so an error reads "<3>message".
  return journal ? "%*%v" : "%+";
}

std::shared_ptr<spdlog::logger> MakeServerLogger(const std::string& name) {
  const bool journal = IsJournalStream(std::getenv("JOURNAL_STREAM"), STDERR_FILENO);
  // Both factories register the logger under its name in spdlog, which throws if that name is
  // already taken.
  std::shared_ptr<spdlog::logger> logger =
      journal ? spdlog::stderr_logger_mt(name) : spdlog::stderr_color_mt(name);
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag must be added before set_pattern, which compiles the pattern with the flags known at
  // that moment.
  formatter->add_flag<JournalPriority>('*').set_pattern(LogPattern(journal));
  logger->set_formatter(std::move(formatter));
  return logger;
}

}  // namespace appserver
