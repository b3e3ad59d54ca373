/*
 * Reads and writes a TCP socket, in the clear or through an OpenSSL session, behind the same calls
 * and asio error codes. StartTls attaches the session without any exchange with the peer; the
 * handshake comes after it. OpenSSL then works straight on the socket's descriptor through a BIO
 * defined here, and tls_result turns its outcomes into error codes. On would_block, want_ tells
 * which readiness to await before the same call is repeated. The session only borrows the
 * descriptor, so MoveTo passes both on together.
 */
#include "net/Stream.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <asio/ssl/error.hpp>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "platform/Exceptions.h"

namespace net {

namespace {

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE on a connection the peer
// has reset and would end the process; this one sends with MSG_NOSIGNAL, as asio does.
int descriptor_of(BIO* bio) {
  // The BIO's data pointer holds the descriptor number itself, put there by StartTls; it is never
  // dereferenced.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

int bio_write(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::send(descriptor_of(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    // The retry flag makes SSL_get_error answer WANT_WRITE; without it the -1 counts as a fatal
    // SSL_ERROR_SYSCALL. A flag left from an earlier call would hide a real failure, hence the
    // clearing above.
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return -1;
  }
}

int bio_read(BIO* bio, char* data, int size) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t n = ::recv(descriptor_of(bio), data, static_cast<std::size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
    return -1;
  }
}

// OpenSSL flushes during the handshake and takes 0 as a failure. Nothing is buffered here, so a
// flush has succeeded already.
long bio_ctrl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

// OpenSSL refuses to read or write through a BIO not marked as initialised. No destroy function is
// set: freeing the BIO leaves the descriptor open, as it belongs to socket_.
int bio_create(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Made once and never changed: the table of the functions above.
BIO_METHOD* socket_method() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ped socket");
    if (!m) throw vcl::ESocketError("Não foi possível iniciar o TLS.");
    BIO_meth_set_write(m, bio_write);
    BIO_meth_set_read(m, bio_read);
    BIO_meth_set_ctrl(m, bio_ctrl);
    BIO_meth_set_create(m, bio_create);
    return m;
  }();
  return method;
}

}  // namespace

void Stream::StartTls(TlsContext& context, Role role, const std::string& server_name) {
  std::unique_ptr<SSL, SslFree> ssl(SSL_new(context.Native()));
  BIO* bio = ssl ? BIO_new(socket_method()) : nullptr;
  if (!bio) throw vcl::ESocketError("Não foi possível iniciar o TLS.");
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket_.native_handle())));
  SSL_set_bio(ssl.get(), bio, bio);  // the SSL object owns the BIO from here
  // A write may take only part of the buffer, and a repeated one may pass the same bytes from
  // another address; idle sessions give their buffers back.
  SSL_set_mode(ssl.get(), SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                              SSL_MODE_RELEASE_BUFFERS);
  if (role == Role::Server) {
    SSL_set_accept_state(ssl.get());
  } else {
    SSL_set_connect_state(ssl.get());
    if (!server_name.empty()) {
      asio::error_code not_address;
      asio::ip::make_address(server_name, not_address);
      const bool named = not_address
                             ? SSL_set_tlsext_host_name(ssl.get(), server_name.c_str()) == 1 &&
                                   SSL_set1_host(ssl.get(), server_name.c_str()) == 1
                             : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()),
                                                             server_name.c_str()) == 1;
      if (!named) throw vcl::ESocketError("Não foi possível iniciar o TLS.");
    }
  }
  asio::error_code ec;
  // bio_read and bio_write call recv and send directly, so on a blocking descriptor they would
  // hold up the thread.
  socket_.non_blocking(true, ec);
  if (ec) throw vcl::ESocketError("Não foi possível iniciar o TLS: " + ec.message());
  ssl_ = std::move(ssl);
  failed_ = false;
  want_ = Want::Read;
}

Stream Stream::MoveTo(asio::io_context& io, asio::error_code& ec) {
  asio::ip::tcp::socket moved(io);
  // Asked before release, after which the socket has no descriptor to ask about.
  const auto protocol = socket_.local_endpoint(ec).protocol();
  asio::ip::tcp::socket::native_handle_type handle = -1;
  if (!ec) handle = socket_.release(ec);
  if (!ec) moved.assign(protocol, handle, ec);
  // Released but not taken over: nothing else would close it.
  if (ec && handle >= 0) ::close(handle);
  Stream result(std::move(moved));
  if (ec) return result;
  // The descriptor keeps its number, so the SSL object goes on reading and writing it.
  result.ssl_ = std::move(ssl_);
  result.want_ = want_;
  result.failed_ = failed_;
  // The new asio socket does not know the mode set on the old one.
  if (result.ssl_) result.socket_.non_blocking(true, ec);
  return result;
}

std::size_t Stream::ReadSome(asio::mutable_buffer buffer, asio::error_code& ec) {
  if (!ssl_) return socket_.read_some(buffer, ec);
  std::size_t n = 0;
  // SSL_get_error also looks at the thread's error queue, where an error left by another
  // connection would be taken for this one's.
  ERR_clear_error();
  const int ok = SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &n);
  return tls_result(ok, errno, n, ec);
}

std::size_t Stream::WriteSome(asio::const_buffer buffer, asio::error_code& ec) {
  if (!ssl_) return socket_.write_some(buffer, ec);
  std::size_t n = 0;
  ERR_clear_error();
  const int ok = SSL_write_ex(ssl_.get(), buffer.data(), buffer.size(), &n);
  return tls_result(ok, errno, n, ec);
}

// Returns 0 even on success, so ec alone tells the outcome; in the clear it succeeds at once.
std::size_t Stream::handshake(asio::error_code& ec) {
  ec = {};
  if (!ssl_) return 0;
  ERR_clear_error();
  const int ok = SSL_do_handshake(ssl_.get());
  return tls_result(ok, errno, 0, ec);
}

std::size_t Stream::tls_result(int ok, int saved_errno, std::size_t n, asio::error_code& ec) {
  if (ok == 1) {
    ec = {};
    return n;
  }
  switch (SSL_get_error(ssl_.get(), ok)) {
    case SSL_ERROR_WANT_READ:
      // TLS may need to read in order to write, or the reverse, so the direction to await comes
      // from here and not from the call made.
      want_ = Want::Read;
      ec = asio::error::would_block;
      return 0;
    case SSL_ERROR_WANT_WRITE:
      want_ = Want::Write;
      ec = asio::error::would_block;
      return 0;
    case SSL_ERROR_ZERO_RETURN:
      ec = asio::error::eof;
      return 0;
    case SSL_ERROR_SYSCALL:
      // After a fatal error OpenSSL forbids SSL_shutdown; Shutdown checks this flag.
      failed_ = true;
      ec = saved_errno != 0 ? asio::error_code(saved_errno, asio::error::get_system_category())
                            : asio::error::eof;
      return 0;
    default: {
      failed_ = true;
      const unsigned long error = ERR_get_error();
      ec = error != 0 ? asio::error_code(static_cast<int>(error), asio::error::get_ssl_category())
                      : asio::error::connection_aborted;
      return 0;
    }
  }
}

void Stream::Shutdown(asio::socket_base::shutdown_type what) {
  // Sends the close_notify before the socket is shut, without waiting for the peer's.
  if (ssl_ && !failed_ && SSL_is_init_finished(ssl_.get())) {
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
  }
  asio::error_code ignored;
  socket_.shutdown(what, ignored);
}

void Stream::Close() {
  asio::error_code ignored;
  socket_.close(ignored);
  // The descriptor's number may be taken by another socket from now on.
  ssl_.reset();
}

std::string Stream::PeerFingerprint() const {
  if (!ssl_) return {};
  // Borrowed from the session, so not freed here; null when the peer sent no certificate.
  X509* certificate = SSL_get0_peer_certificate(ssl_.get());
  return certificate ? FingerprintOf(certificate) : std::string();
}

// X509_V_OK alone proves no identity: it is also the answer in the clear and when the peer sent no
// certificate.
long Stream::VerifyResult() const { return ssl_ ? SSL_get_verify_result(ssl_.get()) : X509_V_OK; }

}  // namespace net
