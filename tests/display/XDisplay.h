#pragma once
// A real X display for a test: an Xvfb server of its own on a display number it picks, a small
// window manager on it, and programs run against it (xdotool types through XTEST, as a keyboard
// does). Nothing here is skipped: a missing program fails the test that needs it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace display_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a program in the background; its output goes to `out` (standard output and error),
// or nowhere. The child ends with the test program. -1 when it cannot start.
inline pid_t spawn(const std::vector<std::string>& args, const fs::path& out = {}) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int fd = open(out.empty() ? "/dev/null" : out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  const int in = open("/dev/null", O_RDONLY);
  if (in >= 0) dup2(in, 0);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits for a child, at most `timeout`; the exit status, or -1 (killed when it overstayed).
inline int wait_for(pid_t pid, std::chrono::milliseconds timeout, const std::function<void()>& meanwhile = {}) {
  const auto until = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (Clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    if (meanwhile) {
      meanwhile();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

// Runs a program to its end (bounded) and returns what it printed; `status` gets its exit status.
inline std::string capture(const std::vector<std::string>& args, const fs::path& scratch, int* status = nullptr,
                           std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  fs::remove(scratch);
  const pid_t pid = spawn(args, scratch);
  const int rc = pid > 0 ? wait_for(pid, timeout) : -1;
  if (status) *status = rc;
  return read_text(scratch);
}

// Whether a display runs a window manager: the shell must work with one and without.
enum class WindowManager { Openbox, None };

class XDisplay {
 public:
  XDisplay() = default;
  ~XDisplay() { Stop(); }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // Xvfb on a free display number (it tells which once it accepts clients), then openbox with
  // a configuration of ours: no key bindings of its own, new windows get the focus (or no window
  // manager at all: nothing moves the focus but the programs). DISPLAY is set for this process
  // and its children.
  void Start(const fs::path& dir, WindowManager manager = WindowManager::Openbox) {
    dir_ = dir;
    manager_ = manager;
    fs::create_directories(dir_);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    xvfb_ = fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      const int log = open((dir_ / "xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
      }
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x900x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      if (poll(&p, 1, 100) <= 0) continue;
      char ch = 0;
      if (read(ready[0], &ch, 1) != 1 || ch == '\n') break;
      number += ch;
    }
    close(ready[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start: " << read_text(dir_ / "xvfb.log");
    name_ = ":" + number;
    setenv("DISPLAY", name_.c_str(), 1);
    if (manager == WindowManager::None) return;

    const fs::path rc = dir_ / "openbox-rc.xml";
    std::ofstream(rc) << "<?xml version=\"1.0\"?>\n"
                         "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                         "  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n"
                         "  <placement><policy>Smart</policy></placement>\n"
                         "  <desktops><number>1</number></desktops>\n"
                         "  <keyboard></keyboard>\n"
                         "  <mouse></mouse>\n"
                         "</openbox_config>\n";
    wm_ = spawn({"openbox", "--config-file", rc.string(), "--sm-disable"}, dir_ / "openbox.log");
    ASSERT_GT(wm_, 0);
    // The window manager announces itself on the root window.
    const auto wm_until = Clock::now() + std::chrono::seconds(20);
    while (capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, dir_ / "xprop.out").find("window id") ==
           std::string::npos) {
      ASSERT_LT(Clock::now(), wm_until) << "no window manager on " << name_ << ": " << read_text(dir_ / "openbox.log");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void Stop() {
    for (pid_t* pid : {&wm_, &xvfb_}) {
      if (*pid > 0) {
        kill(*pid, SIGTERM);
        if (wait_for(*pid, std::chrono::seconds(5)) == -1) waitpid(*pid, nullptr, WNOHANG);
        *pid = 0;
      }
    }
  }

  const std::string& Name() const { return name_; }
  WindowManager Manager() const { return manager_; }
  const fs::path& Dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string name_;
  WindowManager manager_ = WindowManager::Openbox;
  pid_t xvfb_ = 0;
  pid_t wm_ = 0;
};

// One display for the whole program: Qt's connection to it lives as long as the program, so the
// server is left to end with it (its children go with the test program). The first call starts
// it, with a window manager unless it asks for none; a program that asks for both is told so.
inline XDisplay& SharedDisplay(std::optional<WindowManager> manager = std::nullopt) {
  static XDisplay* display = [manager] {
    auto* d = new XDisplay;
    d->Start(fs::temp_directory_path() / ("ped-display-" + std::to_string(getpid())),
             manager.value_or(WindowManager::Openbox));
    return d;
  }();
  if (manager) {
    EXPECT_EQ(display->Manager(), *manager) << "one display a program, with its window manager or none";
  }
  return *display;
}

}  // namespace display_test
