// A connection before its login: the TLS handshake, the hello, and the answer that ends it.

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"

namespace net {

namespace {

const char* const kHelloExpected = "A conexão deve começar pela identificação do operador.";
const char* const kVersion = "Versão de protocolo não suportada pelo servidor de aplicação.";

}  // namespace

ServerTransport::Impl::Waiting::Waiting(Impl& owner, Stream s, std::uint64_t cid, std::string addr,
                                        std::string from)
    : server(owner),
      stream(std::move(s)),
      timer(stream.Socket().get_executor()),
      decoder(owner.settings.hello_max_frame),
      id(cid),
      address(std::move(addr)),
      peer(std::move(from)) {}

void ServerTransport::Impl::Waiting::Start() {
  spdlog::debug("connection {} opened from {}", id, peer);
  if (const int limit = server.settings.hello_timeout_s; limit > 0) {
    timer.expires_after(std::chrono::seconds(limit));
    timer.async_wait([self = shared_from_this(), limit](const asio::error_code& ec) {
      if (ec || self->stage != Stage::Hello) return;
      self->server.limiter.Log(spdlog::level::warn, "connections closed without a hello",
                               "connection " + std::to_string(self->id) + " from " + self->peer +
                                   " closed: no hello within " + std::to_string(limit) + " s");
      self->Drop();
    });
  }
  if (!stream.IsTls()) {
    Read();
    return;
  }
  stream.AsyncHandshake([self = shared_from_this()](const asio::error_code& ec) {
    if (self->stage != Stage::Hello) return;
    if (ec) {
      self->server.limiter.Log(spdlog::level::warn, "failed TLS handshakes",
                               "connection " + std::to_string(self->id) + " from " + self->peer +
                                   ": TLS handshake failed: " + ec.message());
      self->Drop();
      return;
    }
    self->Read();
  });
}

void ServerTransport::Impl::Waiting::Read() {
  stream.AsyncReadSome(asio::buffer(chunk), [self = shared_from_this()](
                                                const asio::error_code& ec, std::size_t n) {
    if (self->stage != Stage::Hello) return;
    if (ec) {
      spdlog::debug("connection {} closed before its hello: {}", self->id, ec.message());
      self->Drop();
      return;
    }
    self->decoder.Feed(self->chunk.data(), n);
    std::optional<std::vector<char>> body;
    try {
      body = self->decoder.Next();
    } catch (const FrameError& e) {
      self->Fault(e.what());
      return;
    }
    if (!body) {
      self->Read();
      return;
    }
    self->timer.cancel();
    self->OnHello(*body);
  });
}

void ServerTransport::Impl::Waiting::OnHello(const std::vector<char>& body) {
  msgpack::object_handle handle;
  try {
    handle = UnpackMap(body);
  } catch (const FrameError& e) {
    Fault(e.what());
    return;
  }
  const msgpack::object& map = handle.get();
  const msgpack::object* hello = FindKey(map, "hello");
  if (!hello) {
    Answer(HelloError("login", kHelloExpected), "first frame is not a hello");
    return;
  }
  if (hello->type != msgpack::type::POSITIVE_INTEGER || hello->via.u64 != 1) {
    Answer(HelloError("login", kVersion), "unsupported hello version");
    return;
  }
  const msgpack::object* server_name = FindKey(map, "server");
  const msgpack::object* op = FindKey(map, "operator");
  const msgpack::object* password = FindKey(map, "password");
  const msgpack::object* ticket = FindKey(map, "ticket");
  const msgpack::object* issue = FindKey(map, "issue_ticket");
  // A password or a ticket, never both; "issue_ticket" is a boolean when present.
  const bool by_ticket = password == nullptr;
  const msgpack::object* secret = by_ticket ? ticket : password;
  const bool wrong_issue = issue != nullptr && issue->type != msgpack::type::BOOLEAN;
  if ((!by_ticket && ticket != nullptr) || wrong_issue) {
    Answer(HelloError("login", kLoginRefused), "incomplete hello");
    return;
  }
  for (const msgpack::object* o : {server_name, op, secret}) {
    if (!o || o->type != msgpack::type::STR) {
      Answer(HelloError("login", kLoginRefused), "incomplete hello");
      return;
    }
  }
  stage = Stage::Login;
  const bool wants_ticket = !by_ticket && issue != nullptr && issue->via.boolean;
  server.QueueLogin({shared_from_this(), TextOf(*server_name), TextOf(*op), TextOf(*secret), by_ticket,
                     wants_ticket});
}

void ServerTransport::Impl::Waiting::Fault(const std::string& reason) {
  server.limiter.Log(spdlog::level::warn, "connections closed for a broken first frame",
                     "connection " + std::to_string(id) + " from " + peer +
                         " closed before its hello: " + reason);
  Drop();
}

void ServerTransport::Impl::Waiting::Answer(std::vector<char> frame, const std::string& reason) {
  const auto self = shared_from_this();  // the waiting table may hold the last reference
  stage = Stage::Answer;
  asio::error_code ignored;
  timer.cancel();
  stream.Socket().cancel(ignored);  // a read still under way must not outlive this stage
  server.ForgetWaiting(*this);
  spdlog::debug("connection {} answered and closed: {}", id, reason);
  out = std::move(frame);
  stream.AsyncWrite(asio::buffer(out), [self](const asio::error_code& ec, std::size_t) {
    if (self->stage != Stage::Answer) return;
    self->stage = Stage::Done;
    self->timer.cancel();
    if (ec) {
      self->stream.Close();
      return;
    }
    self->server.Linger(std::move(self->stream));
  });
  // Under TLS the answer waits for a handshake the peer may never finish.
  timer.expires_after(kLingerTime);
  timer.async_wait([self](const asio::error_code& ec) {
    if (!ec && self->stage == Stage::Answer) self->Drop();
  });
}

void ServerTransport::Impl::Waiting::AnswerLater(std::vector<char> frame, const std::string& reason,
                                                 Clock::duration delay) {
  stage = Stage::Answer;
  timer.expires_after(delay);
  timer.async_wait([self = shared_from_this(), frame = std::move(frame), reason](
                       const asio::error_code& ec) mutable {
    if (ec || self->stage != Stage::Answer) return;
    self->Answer(std::move(frame), reason);
  });
}

void ServerTransport::Impl::Waiting::Drop() {
  if (stage == Stage::Done) return;
  const auto self = shared_from_this();
  server.ForgetWaiting(*this);
  stage = Stage::Done;
  timer.cancel();
  stream.Close();
}

}  // namespace net
