/*
 * Reads one line from a stream, switching a terminal's echo off just for the read; piped input
 * gets neither a prompt nor a mode change.
 */
#include "appserver/PasswordPrompt.h"

#include <termios.h>
#include <unistd.h>

#include <istream>
#include <ostream>

namespace appserver {

std::string ReadPassword(const std::string& prompt, std::istream& in, int terminal,
                         std::ostream& prompt_out) {
  const bool tty = ::isatty(terminal) != 0;
  termios saved{};
  if (tty) {
    prompt_out << prompt << std::flush;
    ::tcgetattr(terminal, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(terminal, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(in, line);
  if (tty) {
    ::tcsetattr(terminal, TCSANOW, &saved);
    prompt_out << "\n";
  }
  // getline stops at the line feed, so a line ended by CR LF still carries its CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace appserver
