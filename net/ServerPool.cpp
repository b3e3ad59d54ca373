// The places of logged-in connections, and the pool of threads that serve them.

#include <system_error>

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"

namespace net {

bool ServerTransport::Impl::ReserveSlot() {
  std::lock_guard lock(connections_mutex);
  if (slots >= settings.max_connections) return false;
  ++slots;
  return true;
}

void ServerTransport::Impl::ReleaseSlot() {
  std::lock_guard lock(connections_mutex);
  if (slots > 0) --slots;
}

void ServerTransport::Impl::Register(const std::shared_ptr<Connection>& conn) {
  std::lock_guard lock(connections_mutex);
  connections[conn->id] = conn;
}

void ServerTransport::Impl::Forget(std::uint64_t id) {
  std::lock_guard lock(connections_mutex);
  if (connections.erase(id) > 0 && slots > 0) --slots;
}

void ServerTransport::Impl::CloseLoggedIn() {
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(connections_mutex);
    for (const auto& [cid, weak] : connections)
      if (auto conn = weak.lock()) all.push_back(conn);
  }
  for (const auto& conn : all) conn->CloseLater("server stopping");
}

void ServerTransport::Impl::StartPool(unsigned count) {
  keep = count;
  std::lock_guard lock(pool_mutex);
  for (unsigned k = 0; k < count; ++k) Spawn();
}

void ServerTransport::Impl::Dispatch(std::shared_ptr<Connection> conn) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(pool_mutex);
    ready.push_back(std::move(conn));
    if (idle >= ready.size()) {
      pool_wake.notify_one();
    } else {
      try {
        Spawn();
      } catch (const std::system_error& e) {
        // Out of threads: the connection waits for one to come free, and accepting goes on.
        spdlog::error("cannot start a server thread: {}", e.what());
      }
    }
    ended.swap(retired);
  }
  for (std::thread& t : ended) t.join();
}

// With pool_mutex held.
void ServerTransport::Impl::Spawn() {
  const std::uint64_t key = next_worker++;
  // The thread waits for pool_mutex before it looks itself up.
  workers.emplace(key, std::thread([this, key] { Work(key); }));
}

void ServerTransport::Impl::Work(std::uint64_t key) {
  std::unique_lock lock(pool_mutex);
  for (;;) {
    ++idle;
    pool_wake.wait(lock, [this] { return !ready.empty() || pool_stopping; });
    --idle;
    if (ready.empty()) return;  // stopping, and every connection served
    std::shared_ptr<Connection> conn = std::move(ready.front());
    ready.pop_front();
    lock.unlock();
    conn->Serve();
    const bool held_much = conn->HeldMuch();
    conn.reset();
    if (held_much) {
      // One at a time: a trim locks every arena anyway, and under the address sanitizer the
      // first trims set up glibc's allocator, which two threads must not do at once.
      std::lock_guard trim(trim_mutex);
      ReleaseFreedMemory();
    }
    lock.lock();
    if (!pool_stopping && workers.size() > keep) {
      // Joined by the next Dispatch or by Stop.
      retired.push_back(std::move(workers.at(key)));
      workers.erase(key);
      return;
    }
  }
}

void ServerTransport::Impl::StopPool() {
  std::vector<std::thread> all;
  {
    std::lock_guard lock(pool_mutex);
    pool_stopping = true;
    pool_wake.notify_all();
    for (auto& [key, t] : workers) all.push_back(std::move(t));
    workers.clear();
    for (std::thread& t : retired) all.push_back(std::move(t));
    retired.clear();
  }
  for (std::thread& t : all) t.join();
}

}  // namespace net
