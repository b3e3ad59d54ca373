// The server under abuse, each figure against its floor: a login while peers flood the server
// with wrong passwords or hold connections without logging in (from other addresses, or from
// the clerks' own), against a login on an idle server; 50 clerks of one address logging in at
// once; the resident memory after peers sent huge frames, against the memory before; a save
// while a registration over 100,000 products runs again and again, against a save alone.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/DemoServer.h"
#include "bench/support/Frames.h"
#include "bench/support/RatioReport.h"
#include "net/Frame.h"
#include "platform/DataPacket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double seconds_since(Clock::time_point begin) {
  return std::chrono::duration<double>(Clock::now() - begin).count();
}

// "VmRSS" or "VmHWM" of this process, in MiB.
double memory_mib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  double kib = 0;
  while (status >> name) {
    if (name == key + ":") {
      status >> kib;
      return kib / 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return 0;
}

void reset_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A peer speaking bytes from a loopback address of its own (127.0.0.2, ...).
class Peer {
 public:
  Peer(unsigned short port, const std::string& source) : socket_(io_) {
    socket_.open(asio::ip::tcp::v4());
    socket_.bind({asio::ip::make_address(source), 0});
    socket_.connect({asio::ip::make_address("127.0.0.1"), port});
  }
  void Send(const char* data, std::size_t size) { asio::write(socket_, asio::buffer(data, size)); }
  void Send(const std::vector<char>& bytes) { Send(bytes.data(), bytes.size()); }
  // Reads until the server has answered a frame or closed, or the time is up.
  bool Answered(std::chrono::milliseconds wait) {
    const auto until = Clock::now() + wait;
    net::FrameDecoder decoder(1 << 20);
    char chunk[4096];
    while (Clock::now() < until) {
      pollfd p{socket_.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      asio::error_code ec;
      const std::size_t n = socket_.read_some(asio::buffer(chunk), ec);
      if (ec) return true;
      decoder.Feed(chunk, n);
      try {
        if (decoder.Next()) return true;
      } catch (const net::FrameError&) {
        return true;  // a frame too large to keep: answered all the same
      }
    }
    return false;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

std::string source(int k) { return "127.0.0." + std::to_string(2 + k); }

// Seconds of each legitimate login while `attack` runs on `threads` threads.
std::vector<double> logins_while(bench::DemoServer& server, int threads,
                                 const std::function<void(int, const std::atomic<bool>&)>& attack) {
  std::atomic<bool> running{true};
  std::vector<std::thread> attackers;
  for (int k = 0; k < threads; ++k) attackers.emplace_back([&, k] { attack(k, running); });
  std::this_thread::sleep_for(500ms);
  std::vector<double> logins;
  for (int k = 0; k < 12; ++k) {
    const auto begin = Clock::now();
    try {
      server.Connect();
      logins.push_back(seconds_since(begin));
    } catch (const std::exception&) {
      logins.push_back(-1);  // refused
    }
    std::this_thread::sleep_for(250ms);
  }
  running = false;
  for (std::thread& t : attackers) t.join();
  return logins;
}

double worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
int refusals(const std::vector<double>& v) {
  return static_cast<int>(std::count(v.begin(), v.end(), -1.0));
}

std::map<std::string, double> figures;
bench::DemoServer* small = nullptr;
// 100,000 products take a while to make: only for the benchmarks that use them.
std::unique_ptr<bench::DemoServer> large_server;
bench::DemoServer& large() {
  if (!large_server) large_server = std::make_unique<bench::DemoServer>("writers", 100000);
  return *large_server;
}

void BM_LoginIdle(benchmark::State& state) {
  std::vector<double> logins;
  for (auto _ : state) {
    const auto begin = Clock::now();
    benchmark::DoNotOptimize(small->Connect());
    logins.push_back(seconds_since(begin));
  }
  figures["login_idle_max_s"] = worst(logins);
}
BENCHMARK(BM_LoginIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 64 peers from 8 addresses send wrong passwords as fast as they are answered.
void BM_LoginDuringPasswordFlood(benchmark::State& state) {
  for (auto _ : state) {
    std::atomic<long> hellos{0};
    reset_peak_memory();
    const double before = memory_mib("VmRSS");
    const auto logins = logins_while(*small, 64, [&](int k, const std::atomic<bool>& running) {
      while (running) {
        try {
          Peer peer(small->Port(), source(k % 8));
          peer.Send(bench::HelloFrame(k % 2 ? "BENCH" : "ADMIN" + std::to_string(k), "senha-errada"));
          peer.Answered(10s);
          ++hellos;
        } catch (const std::exception&) {
        }
      }
    });
    figures["login_during_flood_max_s"] = worst(logins);
    figures["login_during_flood_refused"] = refusals(logins);
    figures["login_flood_peak_growth_mib"] = memory_mib("VmHWM") - before;
    state.counters["hellos"] = static_cast<double>(hellos);
  }
}
BENCHMARK(BM_LoginDuringPasswordFlood)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// 256 connections from 8 addresses that never send a byte, each opened again once closed.
void BM_LoginDuringSilentConnections(benchmark::State& state) {
  for (auto _ : state) {
    const auto logins = logins_while(*small, 256, [&](int k, const std::atomic<bool>& running) {
      while (running) {
        try {
          Peer peer(small->Port(), source(k % 8));
          while (running && !peer.Answered(200ms)) {
          }
        } catch (const std::exception&) {
        }
      }
    });
    figures["login_during_lockout_max_s"] = worst(logins);
    figures["login_during_lockout_refused"] = refusals(logins);
  }
}
BENCHMARK(BM_LoginDuringSilentConnections)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// An office behind one address: 256 connections from the clerks' own address (127.0.0.1) that
// never send a byte, each opened again once closed, while the clerks log in.
void BM_LoginDuringSilentConnectionsFromOwnAddress(benchmark::State& state) {
  for (auto _ : state) {
    const auto logins = logins_while(*small, 256, [&](int, const std::atomic<bool>& running) {
      while (running) {
        try {
          Peer peer(small->Port(), "127.0.0.1");
          while (running && !peer.Answered(200ms)) {
          }
        } catch (const std::exception&) {
        }
      }
    });
    figures["login_during_own_address_lockout_max_s"] = worst(logins);
    figures["login_during_own_address_lockout_refused"] = refusals(logins);
  }
}
BENCHMARK(BM_LoginDuringSilentConnectionsFromOwnAddress)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// 50 clerks of one terminal server starting at the same moment: the last one's wait, and how
// many gave up.
void BM_FiftyClerksAtOnce(benchmark::State& state) {
  for (auto _ : state) {
    constexpr int kClerks = 50;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<double> waits(kClerks, -1);
    std::vector<std::thread> clerks;
    for (int k = 0; k < kClerks; ++k) {
      clerks.emplace_back([&, k] {
        ++ready;
        while (!go) std::this_thread::yield();
        const auto begin = Clock::now();
        try {
          small->Connect();
          waits[static_cast<std::size_t>(k)] = seconds_since(begin);
        } catch (const std::exception&) {
        }
      });
    }
    while (ready < kClerks) std::this_thread::yield();
    go = true;
    for (std::thread& t : clerks) t.join();
    figures["fifty_clerks_last_login_s"] = worst(waits);
    figures["fifty_clerks_refused"] = refusals(waits);
  }
}
BENCHMARK(BM_FiftyClerksAtOnce)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// 64 peers announce a 64 MiB frame and send 63 MiB of it before any hello; then 16 logged-in
// connections send one 60 MiB call each, at once: the peak they take is bounded by the server's
// call memory (1 GiB by default, a call counting twice its frame), a quarter more allowed for
// what the method copies of its arguments. The resident memory they leave once closed (the
// frames sent are built once, before the first measure).
void BM_MemoryAfterHugeFrames(benchmark::State& state) {
  const std::vector<char> body(63u << 20, 'x');
  const std::vector<char> call = bench::CallFrame("GetTipoItem", std::string(60u << 20, 'y'));
  const std::vector<char> login =
      bench::HelloFrame(bench::DemoServer::kOperator, bench::DemoServer::kPassword);
  for (auto _ : state) {
    const double before = memory_mib("VmRSS");
    std::vector<std::thread> peers;
    for (int k = 0; k < 64; ++k) {
      peers.emplace_back([&, k] {
        try {
          Peer peer(small->Port(), source(k % 8));
          const char length[4] = {0x04, 0, 0, 0};
          peer.Send(length, 4);
          peer.Send(body);
          peer.Answered(2s);
        } catch (const std::exception&) {
        }
      });
    }
    for (std::thread& t : peers) t.join();
    std::this_thread::sleep_for(1s);  // the server sees the closes
    figures["memory_after_prehello_frames_mib"] = memory_mib("VmRSS") - before;

    peers.clear();
    reset_peak_memory();
    std::atomic<int> served{0};
    for (int k = 0; k < 16; ++k) {
      peers.emplace_back([&, k] {
        try {
          Peer peer(small->Port(), source(k % 8));
          peer.Send(login);
          if (!peer.Answered(10s)) return;
          peer.Send(call);
          if (peer.Answered(30s)) ++served;
        } catch (const std::exception&) {
        }
      });
    }
    for (std::thread& t : peers) t.join();
    figures["memory_big_calls_peak_mib"] = memory_mib("VmHWM") - before;
    figures["memory_big_calls_served"] = served.load();
    std::this_thread::sleep_for(1s);  // the server sees the closes
    figures["memory_after_big_calls_mib"] = memory_mib("VmRSS") - before;
    state.counters["calls"] = served.load();
  }
}
BENCHMARK(BM_MemoryAfterHugeFrames)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- writers ----

struct Range {
  std::string first, last;
};

Range whole_range() {
  auto sql = appserver::OpenDatabase({large().db});
  Range r;
  *sql << "SELECT min(CDARVPROD), max(CDARVPROD) FROM PRODUTO WHERE CDNVPRODUTO = '3'",
      soci::into(r.first), soci::into(r.last);
  return r;
}

// One save of a percentage for item 003 of the product under factor 003: its wait in seconds,
// or -1 when it failed.
class Saver {
 public:
  // Throws when its first save cannot be made.
  explicit Saver(int product) : conn_(large().Connect()) {
    char code[11];
    std::snprintf(code, sizeof code, "%010d", product);
    product_ = code;
    fields_ = vcl::PacketFromVariant(conn_->AppServer().Call("GetItens", {"0001", product_, "003"})[1]).Fields;
    seq_ = std::stod(conn_->AppServer().Call("prxFormOpcio").AsString());
    if (Save({vcl::TUpdateKind::Inserted, {}, Row(percent_)}) < 0)
      throw std::runtime_error("first save failed");
  }

  double SaveNext() {
    // Round and round within the bound a percentage keeps.
    const double next = percent_ < 100 ? percent_ + 1 : 1;
    const double wait = Save({vcl::TUpdateKind::Modified, Row(percent_), Row(next)});
    if (wait >= 0) percent_ = next;
    return wait;
  }

  bool Stored() const {
    auto sql = appserver::OpenDatabase({large().db});
    double stored = -1;
    *sql << "SELECT VRPEFORMPREC FROM FORMPRECOPCIO WHERE CDFILIAL = '0001' AND CDPRODUTO = :p "
            "AND CDFATPRECO = '003' AND CDITFORPRECO = '003'",
        soci::use(product_), soci::into(stored);
    return stored == percent_;
  }

 private:
  vcl::VariantArray Row(double percent) const {
    return {"0001", product_, "003", percent, "", "", "PC+IM", seq_, "003"};
  }
  double Save(vcl::TPacketChange change) {
    vcl::TDataPacket delta;
    delta.Fields = fields_;
    delta.IsDelta = true;
    delta.Changes = {std::move(change)};
    const auto begin = Clock::now();
    try {
      const vcl::Variant r = conn_->AppServer().Call("SetItens", {vcl::PacketToVariant(delta)});
      if (r[0].AsInteger() != 0) return -1;
    } catch (const std::exception&) {
      return -1;
    }
    return seconds_since(begin);
  }

  std::unique_ptr<vcl::TSocketConnection> conn_;
  std::string product_;
  std::vector<vcl::TFieldDefData> fields_;
  vcl::Variant seq_;
  double percent_ = 1;
};

void BM_SaveAlone(benchmark::State& state) {
  Saver saver(30);
  std::vector<double> waits;
  for (auto _ : state) waits.push_back(saver.SaveNext());
  std::sort(waits.begin(), waits.end());
  figures["save_alone_median_s"] = waits[waits.size() / 2];
}
BENCHMARK(BM_SaveAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A registration of item 001 under factor 002 over every product, run again and again, while
// 20 users save their items for 20 seconds.
void BM_SavesBehindRepeatedRegistration(benchmark::State& state) {
  const Range range = whole_range();
  for (auto _ : state) {
    std::atomic<bool> running{true};
    std::vector<double> registrations;
    int failed_registrations = 0;
    std::thread long_writer([&] {
      auto conn = large().Connect();
      while (running) {
        std::string level = "3", first = range.first, last = range.last, product, factor = "002";
        const auto begin = Clock::now();
        try {
          conn->AppServer().Call("CadastroAutomatico",
                                 {"0001", vcl::TCallArg::Ref(level), vcl::TCallArg::Ref(first),
                                  vcl::TCallArg::Ref(last), "001", 10.0, vcl::TCallArg::Ref(product),
                                  vcl::TCallArg::Ref(factor), "002"});
        } catch (const vcl::EServerError&) {
          ++failed_registrations;
        }
        registrations.push_back(seconds_since(begin));
      }
    });
    std::mutex mutex;
    std::vector<double> waits;
    int failed = 0, lost = 0;
    std::vector<std::thread> savers;
    const auto until = Clock::now() + 20s;
    for (int k = 1; k <= 20; ++k) {
      savers.emplace_back([&, k] {
        std::vector<double> mine;
        int my_failures = 0;
        bool set_up = false, stored = false;
        try {
          Saver saver(k);
          set_up = true;
          while (Clock::now() < until) {
            const double wait = saver.SaveNext();
            if (wait < 0)
              ++my_failures;
            else
              mine.push_back(wait);
          }
          stored = saver.Stored();
        } catch (const std::exception&) {
          ++my_failures;  // its first save or its sequence number failed
        }
        std::lock_guard lock(mutex);
        waits.insert(waits.end(), mine.begin(), mine.end());
        failed += my_failures;
        lost += set_up && !stored ? 1 : 0;
      });
    }
    for (std::thread& t : savers) t.join();
    running = false;
    long_writer.join();
    std::sort(waits.begin(), waits.end());
    figures["writers_saves"] = static_cast<double>(waits.size());
    figures["writers_failed_saves"] = failed;
    figures["writers_lost_saves"] = lost;
    figures["writers_max_save_wait_s"] = waits.empty() ? 0 : waits.back();
    figures["writers_median_save_wait_s"] = waits.empty() ? 0 : waits[waits.size() / 2];
    figures["registration_100k_s"] = worst(registrations);
    state.counters["saves"] = static_cast<double>(waits.size());
    state.counters["registrations"] = static_cast<double>(registrations.size());
    state.counters["failed_registrations"] = failed_registrations;
  }
}
BENCHMARK(BM_SavesBehindRepeatedRegistration)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  net::LimitRetainedMemory();  // as ped-appserver does
  spdlog::set_level(spdlog::level::err);
  benchmark::Initialize(&argc, argv);
  bench::DemoServer small_server("abuse", 50);
  small = &small_server;
  bench::RatioCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  large_server.reset();
  small = nullptr;
  std::cout.flush();
  const auto figure = [](const std::string& name, const std::string& target) {
    const auto found = figures.find(name);
    if (found != figures.end()) bench::RatioCollector::PrintFigure(name, found->second, target);
  };
  const auto versus = [](const std::string& name, const std::string& measured,
                         const std::string& floor, const std::string& target) {
    const auto m = figures.find(measured);
    const auto f = figures.find(floor);
    if (m != figures.end() && f != figures.end() && f->second > 0)
      bench::RatioCollector::PrintFigure(name, m->second / f->second, target);
  };
  figure("login_idle_max_s", "-");
  figure("login_during_flood_max_s", "1");
  versus("login_during_flood_vs_idle", "login_during_flood_max_s", "login_idle_max_s", "-");
  figure("login_during_flood_refused", "0");
  figure("login_flood_peak_growth_mib", "-");
  figure("login_during_lockout_max_s", "1");
  figure("login_during_lockout_refused", "0");
  figure("login_during_own_address_lockout_max_s", "1");
  figure("login_during_own_address_lockout_refused", "0");
  figure("fifty_clerks_last_login_s", "-");
  figure("fifty_clerks_refused", "0");
  figure("memory_after_prehello_frames_mib", "-");
  figure("memory_big_calls_peak_mib", std::to_string(net::ServerSettings{}.max_call_memory * 5 / 4 >> 20));
  figure("memory_big_calls_served", "16");
  figure("memory_after_big_calls_mib", "-");
  figure("writers_saves", "-");
  figure("writers_failed_saves", "0");
  figure("writers_lost_saves", "0");
  figure("save_alone_median_s", "-");
  figure("writers_median_save_wait_s", "-");
  figure("writers_max_save_wait_s", "1");
  versus("writers_median_wait_vs_save_alone", "writers_median_save_wait_s", "save_alone_median_s",
         "-");
  figure("registration_100k_s", "-");
  return 0;
}
