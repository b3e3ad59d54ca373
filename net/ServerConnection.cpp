// A logged-in connection: reading its frames, answering each, writing the replies, closing.

#include <spdlog/spdlog.h>

#include <algorithm>

#include "net/ServerTransportImpl.h"

namespace net {

namespace {

// After a connection that held more than this closes, freed memory goes back to the system.
constexpr std::size_t kTrimAfter = 1u << 20;

}  // namespace

// The socket moves from the listener's io_context to one of the connection's own.
void ServerTransport::Impl::HandOver(Waiting& w, std::unique_ptr<Session> session,
                                     std::string ticket) {
  ForgetWaiting(w);
  w.stage = Waiting::Stage::Done;
  w.timer.cancel();
  auto context = std::make_unique<asio::io_context>(1);
  asio::error_code ec;
  Stream moved = w.stream.MoveTo(*context, ec);
  if (ec) {
    spdlog::error("connection {}: cannot hand the socket over: {}", w.id, ec.message());
    w.stream.Close();
    ReleaseSlot();
    return;
  }
  auto conn = std::make_shared<Connection>(*this, std::move(context), std::move(moved), w.id,
                                           w.peer, std::move(w.decoder), std::move(session));
  conn->ticket = std::move(ticket);
  Register(conn);
  // Queued before anything Stop may post to it.
  asio::post(*conn->io, [conn] { conn->Start(); });
  Dispatch(std::move(conn));
}

ServerTransport::Impl::Connection::Connection(Impl& owner, std::unique_ptr<asio::io_context> context,
                                              Stream s, std::uint64_t cid, std::string from,
                                              FrameDecoder bytes,
                                              std::unique_ptr<Session> logged_in)
    : server(owner),
      io(std::move(context)),
      stream(std::move(s)),
      idle_timer(stream.Socket().get_executor()),
      decoder(std::move(bytes)),
      id(cid),
      peer(std::move(from)),
      session(std::move(logged_in)),
      memory_timer(stream.Socket().get_executor()) {
  decoder.SetMaxFrame(owner.settings.max_frame);
}

void ServerTransport::Impl::Connection::Start() {
  asio::error_code ec;
  stream.Socket().non_blocking(true, ec);
  write_in_place = !ec;
  std::vector<char> answer = HelloOk(ticket);
  std::fill(ticket.begin(), ticket.end(), '\0');
  ticket.clear();
  if (Send({std::move(answer), std::nullopt})) Pump();
}

void ServerTransport::Impl::Connection::Serve() {
  for (;;) {
    try {
      io->run();
      break;
    } catch (const std::exception& e) {
      // A handler that throws must not take the thread, and the server, with it.
      spdlog::error("server thread: {}", e.what());
    }
  }
  // Nothing is left to wake the connection up: it is over.
  Close("failure serving the connection", true);
}

bool ServerTransport::Impl::Connection::HeldMuch() const {
  return decoder.PeakBytes() > kTrimAfter || big_reply;
}

void ServerTransport::Impl::Connection::Close(const std::string& reason, bool fault) {
  if (closed) return;
  closed = true;
  spdlog::log(fault ? spdlog::level::warn : spdlog::level::info, "connection {} closed: {}", id,
              reason);
  stream.Shutdown(asio::ip::tcp::socket::shutdown_both);
  stream.Close();
  idle_timer.cancel();
  memory_timer.cancel();
  // A grant on its way when the wait is withdrawn gives itself back.
  if (memory_wanted > 0) server.call_memory.Withdraw(id);
  memory_wanted = 0;
  GiveBackMemory();
  server.Forget(id);
}

void ServerTransport::Impl::Connection::CloseLater(std::string reason) {
  asio::post(*io, [weak = weak_from_this(), r = std::move(reason)] {
    if (auto self = weak.lock()) self->Close(r);
  });
}

void ServerTransport::Impl::Connection::ArmIdle() {
  const int limit = server.settings.idle_timeout_s;
  if (limit <= 0) return;
  idle_timer.expires_after(std::chrono::seconds(limit));
  idle_timer.async_wait([self = shared_from_this(), limit](const asio::error_code& ec) {
    if (ec || self->closed) return;
    self->Close("no frame for " + std::to_string(limit) + " s");
  });
}

// A loop rather than a recursion: a client may send many frames at once.
void ServerTransport::Impl::Connection::Pump() {
  while (!closed) {
    if (dropping) {
      std::optional<Outcome> refusal = RefusalOnceDropped();
      if (!refusal) break;  // more of the refused frame is to come
      if (!Send(std::move(*refusal))) return;
      continue;
    }
    if (!AdmitFrame()) {
      if (memory_wanted > 0) return;  // read on once granted, or refused
      continue;                       // being dropped
    }
    std::optional<std::vector<char>> body;
    try {
      body = decoder.Next();
    } catch (const FrameError& e) {
      Close(e.what(), true);
      return;
    }
    if (!body) break;
    if (server.settings.idle_timeout_s > 0) idle_timer.cancel();
    Outcome outcome;
    try {
      outcome = Handle(*body);
      decoder.Recycle(std::move(*body));
      GiveBackMemory();
    } catch (const std::exception& e) {
      // Out of memory and the like: this connection cannot go on, the others can.
      Close(std::string("failure answering a frame: ") + e.what());
      return;
    }
    if (!Send(std::move(outcome))) return;
  }
  if (closed) return;
  stream.AsyncReadSome(asio::buffer(chunk),
                       [self = shared_from_this()](const asio::error_code& ec, std::size_t n) {
                         if (self->closed) return;
                         if (ec) {
                           if (ec == asio::error::eof && self->decoder.AtBoundary() &&
                               !self->dropping)
                             self->Close("closed by the client");
                           else if (ec == asio::error::eof)
                             self->Close("closed by the client inside a frame", true);
                           else
                             self->Close(ec.message());
                           return;
                         }
                         self->Received(n);
                         self->Pump();
                       });
}

bool ServerTransport::Impl::Connection::Send(Outcome outcome) {
  if (outcome.reply.empty()) {
    Close(outcome.close.value_or("nothing to answer"), true);
    return false;
  }
  out = std::move(outcome.reply);
  // A reply that fits the socket's buffer is written here (the socket does not block), with
  // no trip through the io_context for the completion.
  asio::error_code ec = asio::error::would_block;
  const std::size_t sent = write_in_place ? stream.WriteSome(asio::buffer(out), ec) : 0;
  if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
    Close("write failed: " + ec.message());
    return false;
  }
  if (!ec && sent == out.size()) return Sent(outcome.close);
  stream.AsyncWrite(asio::buffer(out) + sent,
                    [self = shared_from_this(), close = std::move(outcome.close)](
                        const asio::error_code& wec, std::size_t) {
                      if (self->closed) return;
                      if (wec) {
                        self->Close("write failed: " + wec.message());
                        return;
                      }
                      if (self->Sent(close)) self->Pump();
                    });
  return false;
}

bool ServerTransport::Impl::Connection::Sent(const std::optional<std::string>& close) {
  if (out.capacity() > kTrimAfter) {
    big_reply = true;
    std::vector<char>().swap(out);
  } else {
    spare = std::move(out);
  }
  if (close) {
    Close(*close);
    return false;
  }
  ArmIdle();
  return true;
}

Outcome ServerTransport::Impl::Connection::Handle(std::vector<char>& body) {
  msgpack::object map;
  try {
    map = UnpackMapInPlace(body, zone);  // body outlives the call it carries
  } catch (const FrameError& e) {
    return {{}, std::string(e.what())};
  }
  Outcome outcome = HandleCall(map, body);
  zone.clear();  // a large call's objects are not kept until the next one
  return outcome;
}

Outcome ServerTransport::Impl::Connection::HandleCall(const msgpack::object& map,
                                                      std::vector<char>& body) {
  const std::optional<std::uint64_t> call_id = CallId(map);
  if (!call_id) return {{}, std::string("frame without a call id")};
  try {
    DecodedCall call = DecodeCall(*call_id, map);
    // The arguments are copies and "byref" lives in the zone: the frame's bytes are done with,
    // and a large call holds them no longer than its arguments twice.
    if (body.capacity() > kTrimAfter) std::vector<char>().swap(body);
    const vcl::Variant result = InvokeCall(*session, call, id);
    // The buffer of the last reply is packed into again, so a small call allocates nothing here.
    std::vector<char> frame = std::move(spare);
    PackReply(call, result, server.settings.max_frame, id, frame);
    return {std::move(frame), std::nullopt};
  } catch (const CallError& e) {
    return Reply(ErrorReply(*call_id, e.code, e.what()));
  }
}

Outcome ServerTransport::Impl::Connection::Reply(const msgpack::sbuffer& buf) {
  std::vector<char> frame = std::move(spare);
  EncodeFrame(buf.data(), buf.size(), frame);
  return {std::move(frame), std::nullopt};
}

}  // namespace net
