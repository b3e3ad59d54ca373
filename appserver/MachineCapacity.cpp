/*
 * Works out how many connections the machine can carry and settles the number to serve.
 * ReadMachineLimits collects the limits, CapacityOf turns each known one into a connection count
 * and keeps the smallest with its reason, and MaxConnections weighs that against the requested
 * number. RaiseOpenFilesLimit has to run before the limits are read for its effect to count.
 */
#include "appserver/MachineCapacity.h"

#include <sys/resource.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace appserver {

namespace {

std::optional<unsigned long long> read_number(const char* path) {
  std::ifstream in(path);
  unsigned long long value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

// A failed query and an unlimited resource both give nullopt, so neither bounds the capacity.
std::optional<std::uint64_t> soft_limit(int resource) {
  rlimit limit{};
  if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return limit.rlim_cur;
}

}  // namespace

// A process may lift its soft limit up to the hard one without privileges. The outcome is not
// checked: on failure the old limit stays and is what ReadMachineLimits then sees.
void RaiseOpenFilesLimit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &raised);
  }
}

MachineLimits ReadMachineLimits() {
  MachineLimits limits;
  limits.open_files = soft_limit(RLIMIT_NOFILE);
  limits.processes = soft_limit(RLIMIT_NPROC);
  limits.threads = read_number("/proc/sys/kernel/threads-max");
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0)
    limits.memory_bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
  return limits;
}

Capacity CapacityOf(const MachineLimits& limits, std::size_t waiting) {
  constexpr std::size_t kFilesPerConnection = 4;
  constexpr std::size_t kFilesKept = 64 + 256;  // the server's own, graceful closes
  constexpr std::size_t kBytesPerConnection = 4u << 20;
  std::vector<std::pair<std::size_t, std::string>> bounds;
  if (const auto files = limits.open_files) {
    // The comparison comes first because the unsigned subtraction would wrap to a huge number.
    // With 1024 files and none waiting, 1024 - 320 leaves 704, which is 176 connections.
    const std::size_t available = *files > kFilesKept + waiting ? *files - kFilesKept - waiting : 0;
    bounds.emplace_back(available / kFilesPerConnection, "limite de arquivos abertos");
  }
  if (limits.processes) bounds.emplace_back(*limits.processes / 2, "limite de processos do usuário");
  if (limits.threads) bounds.emplace_back(*limits.threads / 2, "limite de threads do sistema");
  // At 4 MiB each, 8 GiB of memory gives 2048 connections.
  if (limits.memory_bytes)
    bounds.emplace_back(*limits.memory_bytes / kBytesPerConnection, "memória da máquina");
  // With no limit known, the capacity stays at the largest value with an empty reason. On a tie
  // the bound listed first gives the reason.
  Capacity capacity{std::numeric_limits<std::size_t>::max(), ""};
  for (const auto& [n, why] : bounds) {
    if (n < capacity.connections) capacity = {n, why};
  }
  return capacity;
}

std::size_t MaxConnections(const Capacity& capacity, std::optional<std::size_t> requested) {
  // Unasked, the server takes at most 256 and shrinks to the capacity with a warning: 176 possible
  // means 176 served. An explicit request may go above 256, but one beyond the capacity is refused
  // rather than reduced.
  std::size_t max_connections = std::min<std::size_t>(256, capacity.connections);
  if (requested) {
    if (*requested > capacity.connections) {
      throw vcl::EInvalidOperation("--max-connections " + std::to_string(*requested) +
                                   " excede o que esta máquina comporta: no máximo " +
                                   std::to_string(capacity.connections) + " conexões (" +
                                   capacity.bound + ").");
    }
    max_connections = *requested;
  } else if (max_connections < 256) {
    spdlog::warn("serving at most {} connections at once ({})", max_connections, capacity.bound);
  }
  if (max_connections == 0) {
    throw vcl::EInvalidOperation("Esta máquina não comporta nenhuma conexão (" + capacity.bound + ").");
  }
  return max_connections;
}

}  // namespace appserver
