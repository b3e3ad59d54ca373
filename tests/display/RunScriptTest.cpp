// ./run.sh on a real X display, as a user starts it: what it says, the session it leaves for a
// shell started by hand, and "Arquivo" -> "Sair" ending the shell, the script and its server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <regex>

#include "tests/display/XDisplay.h"

namespace {

using namespace display_test;

// Answers whether something listens on the loopback port at this moment: it completes a TCP
// connect, sends nothing and closes the socket straight away.
bool accepts_connections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  close(fd);
  return connected;
}

// Polls every 50 ms and tests the condition before the clock, so one that already holds succeeds
// even with a zero timeout. The limit is checked only between calls, so a slow condition can
// overrun it.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto until = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

TEST(RunScriptTest, SaysWhereItRunsLeavesAReachableSessionAndEndsWithTheShell) {
  XDisplay& display = SharedDisplay();
  ASSERT_FALSE(display.Name().empty());
  const fs::path home = display.Dir() / "xdg-data";
  // Emptied first, so that a log or session left by an earlier run cannot satisfy the checks
  // below.
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("PED_PREBUILT", PED_BINARY_DIR, 1);
  const fs::path data = home / "ped05906";
  const fs::path said = display.Dir() / "run.out";
  fs::remove(said);

  const pid_t run = spawn({"bash", PED_SOURCE_DIR "/run.sh"}, said);
  ASSERT_GT(run, 0);
  const bool up = wait_until([&] { return read_text(data / "ped-shell.log").find("module running") != std::string::npos; },
                             std::chrono::seconds(150));
  ASSERT_TRUE(up) << read_text(said) << read_text(data / "ped-shell.log");

  const std::string out = read_text(said);
  std::smatch port_said;
  ASSERT_TRUE(std::regex_search(out, port_said, std::regex("Servidor de aplicação: 127\\.0\\.0\\.1:([0-9]+)"))) << out;
  const int port = std::stoi(port_said[1]);
  EXPECT_NE(out.find("Pasta de dados: " + data.string()), std::string::npos) << out;
  EXPECT_NE(out.find("Para sair: Arquivo → Sair"), std::string::npos) << out;

  // The session names the port the server listens on: a shell started by hand reaches it.
  const std::string session = read_text(data / "session.ini");
  // The newlines on both sides make this a whole-line match: port 4012 is not found in
  // "port=40123".
  EXPECT_NE(session.find("\nport=" + std::to_string(port) + "\n"), std::string::npos) << session;
  // Equality after masking means exactly 0600: any access for group or others fails.
  EXPECT_EQ(fs::status(data / "session.ini").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  int by_hand = -1;
  // The offscreen platform keeps this second shell off the X display, so the window search below
  // cannot pick it up.
  const std::string by_hand_said =
      capture({"env", "QT_QPA_PLATFORM=offscreen", PED_BINARY_DIR "/shell/ped-shell", "--session", (data / "session.ini").string(),
               "--screenshot", (display.Dir() / "by-hand.png").string()},
              display.Dir() / "by-hand.out", &by_hand, std::chrono::seconds(60));
  EXPECT_EQ(by_hand, 0) << by_hand_said;

  // Arquivo -> Sair from the keyboard, in the shell's main window.
  int found = -1;
  const std::string window = capture({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Sistema de Gestão"},
                                     display.Dir() / "window.out", &found, std::chrono::seconds(30));
  ASSERT_EQ(found, 0) << window;
  // xdotool prints one window id per line; the first is used.
  const std::string id = window.substr(0, window.find('\n'));
  // The keys below name no window and go to whichever has the focus, so the shell is activated
  // first.
  capture({"xdotool", "windowactivate", "--sync", id}, display.Dir() / "activate.out");
  capture({"xdotool", "key", "--delay", "100", "alt+a", "s"}, display.Dir() / "keys.out");

  // The script's exit is awaited before the port is probed, since the server may still be
  // listening until then.
  EXPECT_EQ(wait_for(run, std::chrono::seconds(60)), 0) << "run.sh did not return: " << read_text(said);
  EXPECT_FALSE(accepts_connections(port)) << "the server run.sh started still listens";
}

}  // namespace
