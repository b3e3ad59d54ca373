// Admitting connections: accepting them, the limits before a login, and making room.

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"
#include "platform/Exceptions.h"

namespace net {

void ServerTransport::Impl::Accept() {
  acceptor.async_accept(io, [this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: wait a little rather than spin.
      limiter.Log(spdlog::level::warn, "failed accepts", "accept failed: " + ec.message());
      accept_retry.expires_after(std::chrono::milliseconds(100));
      accept_retry.async_wait([this](const asio::error_code& wec) {
        if (!wec) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    Accept();
  });
}

void ServerTransport::Impl::Admit(asio::ip::tcp::socket socket) {
  asio::error_code ec;
  const auto remote = socket.remote_endpoint(ec);
  if (ec || closing) {
    socket.close(ec);
    return;
  }
  const std::string address = remote.address().to_string();
  const std::string peer = address + ":" + std::to_string(remote.port());
  socket.set_option(asio::ip::tcp::no_delay(true), ec);
  Stream stream(std::move(socket));
  if (tls) {
    try {
      stream.StartTls(*tls, Stream::Role::Server);
    } catch (const vcl::ESocketError& e) {
      limiter.Log(spdlog::level::err, "failed TLS handshakes",
                  "connection from " + peer + ": " + e.what());
      stream.Close();
      return;
    }
  }
  std::size_t logged_in = 0;
  {
    std::lock_guard lock(connections_mutex);
    logged_in = slots;
  }
  if (logged_in >= settings.max_connections) {
    Refuse(std::move(stream), peer, std::to_string(logged_in) + " connections are logged in");
    return;
  }
  // Many clerks share one address behind a terminal server or a NAT: the ones that sent their
  // hello keep their places, and the address's oldest silent connection makes room for a new one.
  const auto from_address = waiting_by_address.find(address);
  if (from_address != waiting_by_address.end() &&
      from_address->second >= settings.max_waiting_per_address && !MakeRoom(address)) {
    Refuse(std::move(stream), peer,
           std::to_string(from_address->second) + " connections from that address have not logged in");
    return;
  }
  if (waiting.size() >= settings.max_waiting && !MakeRoom()) {
    Refuse(std::move(stream), peer, std::to_string(waiting.size()) + " connections have not logged in");
    return;
  }
  const std::uint64_t cid = next_connection++;
  auto w = std::make_shared<Waiting>(*this, std::move(stream), cid, address, peer);
  waiting.emplace(cid, w);
  ++waiting_by_address[address];
  w->Start();
}

void ServerTransport::Impl::Refuse(Stream stream, const std::string& peer,
                                   const std::string& why) {
  limiter.Log(spdlog::level::warn, "connections refused as busy",
              "connection from " + peer + " refused: " + why);
  Linger(std::move(stream), HelloError("busy", kBusy));
}

void ServerTransport::Impl::ForgetWaiting(Waiting& w) {
  if (!w.counted) return;
  w.counted = false;
  waiting.erase(w.id);
  const auto found = waiting_by_address.find(w.address);
  if (found != waiting_by_address.end() && --found->second == 0) waiting_by_address.erase(found);
}

// The oldest connection still sending its hello, from `address` or else from the address with
// most of them, is told the server is busy; false when there is none.
bool ServerTransport::Impl::MakeRoom(const std::optional<std::string>& address) {
  Waiting* victim = nullptr;
  std::size_t most = 0;
  for (const auto& [cid, w] : waiting) {
    if (w->stage != Waiting::Stage::Hello) continue;
    if (address) {
      if (w->address != *address) continue;
      victim = w.get();
      break;
    }
    const std::size_t n = waiting_by_address[w->address];
    if (n > most) {
      most = n;
      victim = w.get();
    }
  }
  if (!victim) return false;
  limiter.Log(spdlog::level::warn, "connections closed to make room",
              "connection " + std::to_string(victim->id) + " from " + victim->peer +
                  " closed to make room for a new one");
  victim->Answer(HelloError("busy", kBusy), "closed to make room");
  return true;
}

void ServerTransport::Impl::CloseAll() {
  closing = true;
  asio::error_code ignored;
  acceptor.close(ignored);
  accept_retry.cancel();
  std::vector<std::shared_ptr<Waiting>> all;
  for (const auto& [cid, w] : waiting) all.push_back(w);
  for (const auto& w : all) w->Drop();
  std::vector<std::shared_ptr<Lingering>> closing_now;
  for (const auto& [key, l] : lingering) closing_now.push_back(l);
  for (const auto& l : closing_now) l->Finish();
  limiter.Flush();
}

}  // namespace net
