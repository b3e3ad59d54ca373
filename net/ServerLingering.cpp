// Graceful closes: a refused connection's last frame is sent and the rest it sends is drained.

#include "net/ServerTransportImpl.h"

namespace net {

namespace {

constexpr std::size_t kMaxLingering = 256;

}  // namespace

ServerTransport::Impl::Lingering::Lingering(Impl& owner, Stream s, std::uint64_t k,
                                            std::vector<char> frame)
    : server(owner),
      stream(std::move(s)),
      timer(stream.Socket().get_executor()),
      key(k),
      last(std::move(frame)) {}

void ServerTransport::Impl::Lingering::Start() {
  timer.expires_after(kLingerTime);
  timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
    if (!ec) self->Finish();
  });
  if (last.empty()) {
    ShutAndDrain();
    return;
  }
  stream.AsyncWrite(asio::buffer(last),
                    [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
                      if (ec || self->done) {
                        self->Finish();
                        return;
                      }
                      self->ShutAndDrain();
                    });
}

void ServerTransport::Impl::Lingering::ShutAndDrain() {
  stream.Shutdown(asio::ip::tcp::socket::shutdown_send);
  Drain();
}

void ServerTransport::Impl::Lingering::Drain() {
  // Raw bytes: under TLS only the client's close_notify or leftovers can still come.
  stream.Socket().async_read_some(
      asio::buffer(sink), [self = shared_from_this()](const asio::error_code& ec, std::size_t) {
        if (ec || self->done) {
          self->Finish();
          return;
        }
        self->Drain();
      });
}

void ServerTransport::Impl::Lingering::Finish() {
  if (done) return;
  done = true;
  timer.cancel();
  stream.Close();
  server.lingering.erase(key);
}

void ServerTransport::Impl::Linger(Stream stream, std::vector<char> last) {
  if (lingering.size() >= kMaxLingering || closing) {
    // No room to wait: the frame goes only if it fits at once (a fresh plain socket's send
    // buffer takes it; a TLS one has not shaken hands yet).
    asio::error_code ignored;
    if (!last.empty() && !stream.IsTls()) {
      stream.Socket().non_blocking(true, ignored);
      stream.WriteSome(asio::buffer(last), ignored);
    }
    stream.Shutdown(asio::ip::tcp::socket::shutdown_send);
    stream.Close();
    return;
  }
  const std::uint64_t key = next_lingering++;
  auto l = std::make_shared<Lingering>(*this, std::move(stream), key, std::move(last));
  lingering.emplace(key, l);
  l->Start();
}

}  // namespace net
