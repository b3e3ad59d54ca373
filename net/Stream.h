#pragma once
// One connection's bytes over TCP, in the clear or under TLS, for both ends of the wire.
//
// TLS runs OpenSSL on the socket's descriptor and waits for readiness through asio, so that the
// whole TLS state lives in the SSL object: a stream moves to another io_context with its
// descriptor (the server hands a connection from its listener to a thread of its own once the
// operator has logged in). Under TLS, reads and writes never block: what cannot go on at once
// says would_block.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include <asio.hpp>
#include <asio/ssl/context.hpp>
#include <openssl/ssl.h>

namespace net {

// What every TLS connection of one side shares: asio's context over OpenSSL, TLS 1.2 or 1.3.
class TlsContext {
 public:
  // A server's certificate chain and private key (PEM files, the key unencrypted).
  // ESocketError naming the file that cannot be used.
  static TlsContext ForServer(const std::string& certificate_file, const std::string& key_file);
  // With a CA file the handshake verifies the server's chain against it, and its name; without
  // one any certificate passes the handshake and the caller checks the fingerprint before it
  // sends anything. ESocketError when the file holds no readable certificate.
  static TlsContext ForClient(const std::string& ca_file);

  SSL_CTX* Native() { return context_.native_handle(); }

 private:
  explicit TlsContext(asio::ssl::context context) : context_(std::move(context)) {}
  asio::ssl::context context_;
};

// The SHA-256 of a certificate's DER encoding, as 64 lower-case hex digits.
std::string FingerprintOf(X509* certificate);

class Stream {
 public:
  enum class Role { Client, Server };

  explicit Stream(asio::ip::tcp::socket socket) : socket_(std::move(socket)) {}

  asio::ip::tcp::socket& Socket() { return socket_; }
  bool IsTls() const { return static_cast<bool>(ssl_); }

  // From now on the bytes go under TLS, starting with the handshake (AsyncHandshake, or the
  // first read or write). A client names the server as its settings do, for the name check of
  // the certificate and for SNI. The socket is made non-blocking.
  void StartTls(TlsContext& context, Role role, const std::string& server_name = {});

  // The same stream, served by another io_context; this one is left closed.
  Stream MoveTo(asio::io_context& io, asio::error_code& ec);

  // What the socket takes or holds now (a plain socket in blocking mode waits).
  std::size_t ReadSome(asio::mutable_buffer buffer, asio::error_code& ec);
  std::size_t WriteSome(asio::const_buffer buffer, asio::error_code& ec);

  // handler(error_code). A plain stream has nothing to do.
  template <typename Handler>
  void AsyncHandshake(Handler handler) {
    retry([this](asio::error_code& ec) { return handshake(ec); },
          [h = std::move(handler)](const asio::error_code& ec, std::size_t) mutable { h(ec); },
          true);
  }

  // handler(error_code, bytes read).
  template <typename Handler>
  void AsyncReadSome(asio::mutable_buffer buffer, Handler handler) {
    if (!ssl_) {
      socket_.async_read_some(buffer, std::move(handler));
      return;
    }
    retry([this, buffer](asio::error_code& ec) { return ReadSome(buffer, ec); },
          std::move(handler), true);
  }

  // handler(error_code, bytes written): the whole buffer, or an error.
  template <typename Handler>
  void AsyncWrite(asio::const_buffer buffer, Handler handler) {
    if (!ssl_) {
      asio::async_write(socket_, buffer, std::move(handler));
      return;
    }
    retry(
        [this, buffer, done = std::size_t{0}](asio::error_code& ec) mutable {
          while (done < buffer.size()) {
            done += WriteSome(buffer + done, ec);
            if (ec) return done;
          }
          ec = {};
          return done;
        },
        std::move(handler), true);
  }

  // Ends TLS with a close_notify when it can leave at once, then shuts the socket down.
  void Shutdown(asio::socket_base::shutdown_type what);
  // Closes the socket; pending operations end with operation_aborted.
  void Close();

  // After the handshake: the fingerprint of the peer's certificate (empty when it sent none)
  // and the outcome of the chain check (X509_V_OK when it passed or was not asked for).
  std::string PeerFingerprint() const;
  long VerifyResult() const;

 private:
  struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
  };
  enum class Want { Read, Write };

  std::size_t handshake(asio::error_code& ec);
  std::size_t tls_result(int ok, int saved_errno, std::size_t n, asio::error_code& ec);

  // Runs op until it stops saying would_block, waiting for the socket in between; the first
  // completion is posted, never run inside the call that started it.
  template <typename Op, typename Handler>
  void retry(Op op, Handler handler, bool first) {
    asio::error_code ec;
    const std::size_t n = op(ec);
    if (ec != asio::error::would_block) {
      if (first) {
        asio::post(socket_.get_executor(),
                   [h = std::move(handler), ec, n]() mutable { h(ec, n); });
      } else {
        handler(ec, n);
      }
      return;
    }
    socket_.async_wait(
        want_ == Want::Read ? asio::socket_base::wait_read : asio::socket_base::wait_write,
        [this, op = std::move(op), h = std::move(handler)](const asio::error_code& wec) mutable {
          if (wec) {
            h(wec, 0);
            return;
          }
          retry(std::move(op), std::move(h), false);
        });
  }

  asio::ip::tcp::socket socket_;
  std::unique_ptr<SSL, SslFree> ssl_;
  Want want_ = Want::Read;
  bool failed_ = false;  // a fatal TLS error: no close_notify may follow
};

}  // namespace net
