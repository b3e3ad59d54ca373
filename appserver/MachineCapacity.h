#pragma once
// How many logged-in connections this machine can serve at once, and how many a server takes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace appserver {

// What bounds a server on this machine; unset: no limit, or none known.
struct MachineLimits {
  std::optional<std::uint64_t> open_files;  // the process's soft limit
  std::optional<std::uint64_t> processes;   // the user's, shared with every other process of the user
  std::optional<std::uint64_t> threads;     // the system's
  std::optional<std::uint64_t> memory_bytes;
};

// Servers raise their descriptor limit to the hard one; the default soft one is small. Where
// the system refuses, the limit stays as it was.
void RaiseOpenFilesLimit();
MachineLimits ReadMachineLimits();

struct Capacity {
  std::size_t connections = 0;
  std::string bound;  // what bounds it, Portuguese, for the message
};

// Each logged-in connection holds a thread, about four file descriptors (its socket, the
// database file and its log, a share of the -shm file) and a few MiB (the database cache,
// buffers, the thread's stack); the `waiting` connections that have not logged in yet hold a
// descriptor each.
Capacity CapacityOf(const MachineLimits& limits, std::size_t waiting);

// The logged-in connections to serve at once: the number asked for, or else 256 within the
// capacity (lower with a warning). EInvalidOperation when more is asked for than the capacity,
// or when the capacity is none.
std::size_t MaxConnections(const Capacity& capacity, std::optional<std::size_t> requested);

}  // namespace appserver
