// The server transport's face: starting and stopping it, and what its parts share.

#include "net/ServerTransport.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <spdlog/spdlog.h>

#include "net/ServerTransportImpl.h"
#include "platform/Exceptions.h"

namespace net {

CallError::CallError(std::string code, std::string message)
    : vcl::EServerError(message), code(std::move(code)) {}

// A ticket leaves the session null, which means a refusal. wants_ticket is not looked at, so
// admission.ticket stays empty.
Admission SessionFactory::Admit(const Credentials& credentials) {
  Admission admission;
  if (!credentials.by_ticket)
    admission.session = Open(credentials.server, credentials.op, credentials.secret);
  return admission;
}

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Writes one key and its value into a map the caller has already opened, whose count must include
// it: 1 in HelloError, 2 with the id in ErrorReply.
void pack_error(Packer& pk, const std::string& code, const std::string& message) {
  pk.pack("error");
  pk.pack_map(2);
  pk.pack("code");
  pk.pack(code);
  pk.pack("message");
  pk.pack(message);
}

}  // namespace

std::vector<char> HelloError(const std::string& code, const std::string& message) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(1);
  pack_error(pk, code, message);
  return EncodeFrame(buf);
}

msgpack::sbuffer ErrorReply(std::uint64_t id, const std::string& code, const std::string& message) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(2);
  pk.pack("id");
  pk.pack(id);
  pack_error(pk, code, message);
  return buf;
}

std::vector<char> HelloOk(const std::string& ticket) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  // The count must match the pairs packed below: with an empty ticket only "ok" is written.
  pk.pack_map(ticket.empty() ? 1 : 2);
  pk.pack("ok");
  pk.pack(true);
  if (!ticket.empty()) {
    pk.pack("ticket");
    pk.pack(ticket);
  }
  std::vector<char> frame = EncodeFrame(buf);
  std::fill(buf.data(), buf.data() + buf.size(), '\0');
  return frame;
}

// The caller must have checked that the object is a string: the union member is read without a
// look at its type.
std::string TextOf(const msgpack::object& o) { return std::string(o.via.str.ptr, o.via.str.size); }

// Counts bytes: a 45-byte name gives its first 40 and "...", a 40-byte one is kept whole.
std::string ForLog(const std::string& text) {
  std::string clean;
  for (const char c : text.substr(0, 40)) {
    // The cast keeps bytes from 0x80 up, as in accented UTF-8 letters: as signed chars they would
    // be negative, hence below 0x20, and become '?'.
    clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return text.size() > 40 ? clean + "..." : clean;
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks of large frames in its per-thread arenas otherwise.
  malloc_trim(0);
#endif
}

void LimitRetainedMemory() {
#if defined(__GLIBC__)
  // Setting them also ends glibc's own adjustment, which raises both after each large block
  // freed until such blocks stay in the heaps.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

// The factory is held by reference and must outlive the transport.
ServerTransport::ServerTransport(ServerSettings settings, SessionFactory& factory)
    : impl_(std::make_unique<Impl>(std::move(settings), factory)) {}

ServerTransport::~ServerTransport() { Stop(); }

void ServerTransport::Start() {
  Impl& s = *impl_;
  // Stop does not clear started, so a stopped transport cannot start again.
  if (s.started) throw vcl::EInvalidOperation("server transport already started");
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(s.io);
  const auto endpoints = resolver.resolve(s.settings.host, std::to_string(s.settings.port),
                                          asio::ip::tcp::resolver::passive, ec);
  if (ec || endpoints.empty())
    throw vcl::ESocketError("cannot resolve " + s.settings.host + ": " + ec.message());
  // Only the first address the host resolves to is bound.
  const asio::ip::tcp::endpoint endpoint = endpoints.begin()->endpoint();
  const bool has_certificate = !s.settings.tls_certificate_file.empty();
  if (has_certificate != !s.settings.tls_key_file.empty())
    throw vcl::ESocketError("O TLS do servidor precisa do certificado e da chave, os dois.");
  if (has_certificate) {
    s.tls.emplace(TlsContext::ForServer(s.settings.tls_certificate_file, s.settings.tls_key_file));
  } else if (!endpoint.address().is_loopback()) {
    // The hello carries the operator's password.
    throw vcl::ESocketError("Escutar em " + s.settings.host +
                            " exige TLS, pois o endereço não é de loopback: informe o "
                            "certificado e a chave do servidor.");
  }
  s.acceptor.open(endpoint.protocol(), ec);
  // Each step runs only if the one before succeeded, so ec keeps the first failure. reuse_address
  // lets a restarted server bind while old connections are in TIME_WAIT.
  if (!ec) s.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    s.acceptor.close(ignored);
    throw vcl::ESocketError("cannot listen on " + s.settings.host + ":" +
                            std::to_string(s.settings.port) + ": " + ec.message());
  }
  // Read back from the socket: for port 0 the system has chosen one, and the host becomes a
  // numeric address.
  const auto local = s.acceptor.local_endpoint();
  s.port = local.port();
  s.host = local.address().to_string();
  s.started = true;

  const unsigned count = std::max(s.settings.threads, kMinThreads);
  s.StartPool(count);
  s.StartLogins();
  // Without the guard run() would return, ending the listener thread, as soon as no work was
  // pending.
  s.guard.emplace(s.io.get_executor());
  // Posted, since the acceptor and the waiting connections belong to the listener's thread.
  asio::post(s.io, [&s] { s.Accept(); });
  s.listener = std::thread([&s] {
    // A handler's exception leaves run() without stopping the context, so calling it again carries
    // on with the remaining handlers; a normal return ends the thread.
    for (;;) {
      try {
        s.io.run();
        return;
      } catch (const std::exception& e) {
        spdlog::error("server thread: {}", e.what());
      }
    }
  });
  if (s.tls) {
    spdlog::info("listening on {}:{} with {} threads, TLS with the certificate {} (SHA-256 {})",
                 s.host, s.port, count, s.settings.tls_certificate_file,
                 CertificateFileFingerprint(s.settings.tls_certificate_file));
  } else {
    spdlog::info("listening on {}:{} with {} threads", s.host, s.port, count);
  }
}

unsigned short ServerTransport::Port() const { return impl_->port; }
std::string ServerTransport::Host() const { return impl_->host; }
bool ServerTransport::Tls() const { return impl_->tls.has_value(); }

// Must not be called from a session's call: that runs on a pool thread, which StopPool joins, and
// a thread cannot join itself.
void ServerTransport::Stop() {
  Impl& s = *impl_;
  if (!s.started || s.stopped) return;
  s.stopped = true;
  // Once the acceptor is closed no connection can be added; the ones still logging in are
  // closed, and every logged-in one is told to close on its thread, after the call it may be
  // running. The threads end when nothing is left to do.
  asio::post(s.io, [&s] {
    s.CloseAll();
    s.CloseLoggedIn();
  });
  // The order matters: the login threads are joined while the guard still holds the listener's
  // context open; run() then returns once its remaining work is done; and with the listener
  // joined, it can hand no more connections to the pool being stopped.
  s.StopLogins();
  s.guard.reset();
  if (s.listener.joinable()) s.listener.join();
  s.StopPool();
  spdlog::info("stopped listening on {}:{}", s.host, s.port);
}

}  // namespace net
