#pragma once
// Reading a password typed at the terminal, or piped in.

#include <iosfwd>
#include <string>

namespace appserver {

// One line from `in`, without its line end. When `terminal` (the descriptor `in` reads) is a
// terminal, the prompt goes to `prompt_out` and the typing is not echoed, the echo restored
// after.
std::string ReadPassword(const std::string& prompt, std::istream& in, int terminal,
                         std::ostream& prompt_out);

}  // namespace appserver
