// The memory a logged-in connection's call holds while it is read and run: taken from what all
// connections share before the frame's body is read, given back once the call is answered; a
// call that cannot have it is dropped as it arrives and refused with an error reply.

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"

namespace net {

namespace {

// Frames up to this size are not counted: a connection reads that much in a few reads anyway.
constexpr std::size_t kUncountedFrame = 256u << 10;
// A call holds its frame's bytes and the arguments decoded from them.
constexpr std::size_t kCallMemoryPerFrameByte = 2;

const char* const kNoMemoryNow =
    "O servidor de aplicação está sem memória livre para esta chamada agora. Tente novamente em "
    "instantes.";

std::string mib(std::size_t bytes) { return std::to_string((bytes + (1u << 19)) >> 20); }

// Bytes taken for a connection that waited for them: given back unless the connection takes
// them over, also when the connection ended before its handler could run.
struct Grant {
  CallMemory& memory;
  const std::size_t bytes;
  bool taken_for_it = false;  // the memory counts them for the connection
  bool taken_over = false;    // the connection holds them now
  ~Grant() {
    if (taken_for_it && !taken_over) memory.Give(bytes);
  }
};

}  // namespace

bool ServerTransport::Impl::Connection::AdmitFrame() {
  if (memory_held > 0) return true;
  if (memory_wanted > 0) return false;
  const std::optional<std::size_t> length = decoder.Announced();
  // A frame the decoder refuses on its header alone takes nothing either.
  if (!length || *length <= kUncountedFrame || *length > server.settings.max_frame) return true;
  const std::size_t bytes = kCallMemoryPerFrameByte * *length;
  const std::size_t share =
      std::min(server.settings.max_call_memory_per_connection, server.call_memory.Limit());
  if (bytes > share) {
    Refuse("limit", "A chamada excede a memória que o servidor de aplicação reserva para uma "
                    "conexão (" + mib(share) + " MiB).");
    return false;
  }
  auto grant = std::make_shared<Grant>(Grant{server.call_memory, bytes});
  auto granted = [weak = weak_from_this(), grant] {
    grant->taken_for_it = true;
    const auto self = weak.lock();
    if (!self) return;  // the grant gives the bytes back as it goes
    asio::post(*self->io, [weak, grant] {
      const auto conn = weak.lock();
      if (!conn || conn->closed || conn->memory_wanted == 0) return;
      grant->taken_over = true;
      conn->Granted(grant->bytes);
    });
  };
  if (server.call_memory.Take(id, bytes, std::move(granted))) {
    memory_held = bytes;
    decoder.ReserveFrame(chunk.size());
    return true;
  }
  memory_wanted = bytes;
  spdlog::debug("connection {}: a call of {} MiB waits for memory", id, mib(*length));
  idle_timer.cancel();
  if (const int limit = server.settings.call_memory_wait_s; limit > 0) {
    memory_timer.expires_after(std::chrono::seconds(limit));
    memory_timer.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
      if (ec) return;
      if (const auto self = weak.lock()) self->WaitedTooLong();
    });
  }
  return false;
}

void ServerTransport::Impl::Connection::Granted(std::size_t bytes) {
  memory_wanted = 0;
  memory_held = bytes;
  memory_timer.cancel();
  decoder.ReserveFrame(chunk.size());
  Pump();
}

void ServerTransport::Impl::Connection::WaitedTooLong() {
  if (closed || memory_wanted == 0) return;
  // Granted meanwhile: the grant is on its way to this thread.
  if (!server.call_memory.Withdraw(id)) return;
  memory_wanted = 0;
  Refuse("busy", kNoMemoryNow);
  Pump();
}

void ServerTransport::Impl::Connection::GiveBackMemory() {
  if (memory_held == 0) return;
  server.call_memory.Give(memory_held);
  memory_held = 0;
}

void ServerTransport::Impl::Connection::Refuse(std::string code, std::string message) {
  spdlog::warn("connection {}: a call of {} MiB refused ({}), {} MiB of call memory held", id,
               mib(decoder.Announced().value_or(0)), code, mib(server.call_memory.Held()));
  Dropping& d = dropping.emplace();
  d.code = std::move(code);
  d.message = std::move(message);
  d.left = decoder.Discard([&d](const char* data, std::size_t size) { d.scanner.Feed(data, size); });
}

std::optional<Outcome> ServerTransport::Impl::Connection::RefusalOnceDropped() {
  if (dropping->left > 0) return std::nullopt;
  const std::optional<std::uint64_t> call_id = dropping->scanner.Id();
  const Dropping refused = std::move(*dropping);
  dropping.reset();
  if (!call_id) return Outcome{{}, std::string("refused frame without a call id")};
  return Reply(ErrorReply(*call_id, refused.code, refused.message));
}

void ServerTransport::Impl::Connection::Received(std::size_t n) {
  std::size_t dropped = 0;
  if (dropping && dropping->left > 0) {
    dropped = std::min(n, dropping->left);
    dropping->scanner.Feed(chunk.data(), dropped);
    dropping->left -= dropped;
  }
  if (dropped < n) decoder.Feed(chunk.data() + dropped, n - dropped);
}

}  // namespace net
