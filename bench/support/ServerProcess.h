#pragma once
// The server program in a process of its own, for the figures of its own memory.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace bench {

// A field of /proc/PID/status ("VmRSS", "VmHWM") in KiB, -1 when it cannot be read.
inline long long StatusKib(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
  }
  return -1;
}

// From here the process's peak (VmHWM) counts again from its resident memory.
inline void ResetPeak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// ped-appserver serving `db` on a free loopback port with its default settings and any `options`
// more; stopped (SIGTERM, waited for) when this goes.
class ServerProcess {
 public:
  explicit ServerProcess(const std::string& db, const std::vector<std::string>& options = {}) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      const std::string server = PED_BINARY_DIR "/appserver/ped-appserver";
      std::vector<std::string> args = {server, "--db", db, "--listen", "127.0.0.1:0", "--log-level", "warn"};
      args.insert(args.end(), options.begin(), options.end());
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(server.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char ch = 0;
    while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    ::close(out[0]);
    if (line.rfind("listening on ", 0) == 0) port_ = std::stoi(line.substr(line.rfind(':') + 1));
  }
  ~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  int Port() const { return port_; }  // 0 when the server did not start

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace bench
