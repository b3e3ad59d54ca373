// The password read for --add-operator: the line as typed, and no echo on a terminal.

#include "appserver/PasswordPrompt.h"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>

namespace {

// Runs the password reader against a pipe and against a pseudo-terminal. The text always comes
// from the stream, while the descriptor only decides whether there is a terminal to prompt on and
// silence. So the pipe is never written to, and the terminal serves for its settings alone.
TEST(PasswordPrompt, PipedInputGivesTheLineWithoutItsEndAndNoPrompt) {
  const struct {
    const char* typed;
    const char* password;
  } cases[] = {
      {"Outra-Senha-7\n", "Outra-Senha-7"},
      {"Outra-Senha-7\r\nresto\n", "Outra-Senha-7"},
      {"  com brancos  \n", "  com brancos  "},
      {"sem fim de linha", "sem fim de linha"},
      {"", ""},
  };
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  for (const auto& c : cases) {
    std::istringstream in(c.typed);
    std::ostringstream prompt;
    EXPECT_EQ(appserver::ReadPassword("Senha: ", in, pipe_ends[0], prompt), c.password) << c.typed;
    EXPECT_EQ(prompt.str(), "");
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// Gives its text, noting whether the terminal echoed while it was read.
class WatchedInput : public std::streambuf {
 public:
  WatchedInput(std::string text, int terminal) : text_(std::move(text)), terminal_(terminal) {}
  bool echoed_while_read = false;

 protected:
  // Runs when the reader first asks for a character, which is the moment the echo must already be
  // off. The whole text is handed over at once, so a second call means the end of input.
  int_type underflow() override {
    if (given_) return traits_type::eof();
    termios now{};
    ::tcgetattr(terminal_, &now);
    echoed_while_read = (now.c_lflag & ECHO) != 0;
    given_ = true;
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    // to_int_type keeps a byte above 0x7F from being mistaken for end of file.
    return traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
  int terminal_;
  bool given_ = false;
};

TEST(PasswordPrompt, OnATerminalThePromptShowsAndTheTypingIsNotEchoed) {
  // O_NOCTTY keeps this terminal from becoming the controlling one of the test process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal, &before), 0);
  // Without echo at the start, the checks below would prove nothing.
  ASSERT_NE(before.c_lflag & ECHO, 0u);

  WatchedInput typed("Outra-Senha-7\r\n", terminal);
  std::istream in(&typed);
  std::ostringstream prompt;
  EXPECT_EQ(appserver::ReadPassword("Senha de MARIA: ", in, terminal, prompt), "Outra-Senha-7");
  EXPECT_FALSE(typed.echoed_while_read);
  // The line break is written by the reader, since the user's own Enter is not echoed.
  EXPECT_EQ(prompt.str(), "Senha de MARIA: \n");
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal, &after), 0);
  EXPECT_NE(after.c_lflag & ECHO, 0u) << "the echo was not restored";
  ::close(terminal);
  ::close(master);
}

}  // namespace
