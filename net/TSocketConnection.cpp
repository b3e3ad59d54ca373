/*
 * Keeps a client session with the application server: it connects, secures the link, logs in and
 * then exchanges one framed msgpack message for another, one call at a time. Open repeats log_in
 * while the server says it is busy, and log_in goes through Connect, secure and the hello in that
 * order. Each do_call packs the arguments, passes through Exchange, checks the reply and writes
 * by-reference values back. Impl holds the socket, the decoder and the buffers reused between
 * calls. A broken exchange ends in fail, which closes the session, while an error reported by the
 * server leaves it open.
 */
#include "net/TSocketConnection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <thread>

#include <asio.hpp>
#include <openssl/crypto.h>

#include "net/Frame.h"
#include "net/Stream.h"
#include "net/Tls.h"
#include "platform/Exceptions.h"
#include "platform/VariantMsgpack.h"

namespace vcl {

namespace {

const char* const kNotOpen = "Conexão com o servidor de aplicação não está aberta.";
// This and the next two are the texts given to fail, one for each outcome of an exchange other
// than Done.
const char* const kLost = "A conexão com o servidor de aplicação foi perdida.";
const char* const kTimeout = "O servidor de aplicação não respondeu a tempo.";
const char* const kBadReply = "O servidor de aplicação enviou uma resposta inválida.";
const char* const kTooLarge = "A chamada excede o tamanho máximo aceito pelo servidor de aplicação.";

// Why a certificate the CA file does not vouch for was refused.
std::string untrusted(long verify_result, const std::string& where, const std::string& host,
                      const std::string& ca_file) {
  const std::string certificate = "O certificado do servidor de aplicação " + where;
  switch (verify_result) {
    // The host may be a name or a numeric address, and OpenSSL reports a mismatch of each under
    // its own code.
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return certificate + " não foi emitido para " + host + ".";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return certificate + " está vencido.";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return certificate + " ainda não é válido.";
    default:
      return certificate + " não confere com os certificados de " + ca_file + ".";
  }
}

// A value that is not a string counts as empty text. The size is passed along because msgpack
// strings have no terminating zero.
std::string text_of(const msgpack::object& o) {
  if (o.type != msgpack::type::STR) return {};
  return std::string(o.via.str.ptr, o.via.str.size);
}

// A call's buffers larger than this are let go once it is sent.
constexpr std::size_t kKeptCallBuffer = 256u << 10;

// What went wrong in one exchange with the server, told apart for the message.
enum class Outcome { Done, Timeout, Lost, BadReply };

}  // namespace

// ---- TCallArg ---------------------------------------------------------------

TCallArg::TCallArg(Variant v) : value_(std::move(v)) {}

// The address kept in the target is what WriteBack stores through, so the variable must outlive
// the call.
TCallArg TCallArg::Ref(Variant& var) { return TCallArg(var, Target(&var)); }
TCallArg TCallArg::Ref(std::string& var) { return TCallArg(Variant(var), Target(&var)); }
TCallArg TCallArg::Ref(double& var) { return TCallArg(Variant(var), Target(&var)); }
TCallArg TCallArg::Ref(int& var) { return TCallArg(Variant(var), Target(&var)); }

// Makes the conversions WriteBack will make, only for the exceptions they throw, and stores
// nothing. A Variant target takes any value, so it has no branch here.
void TCallArg::CheckWriteBack(const Variant& v) const {
  if (std::holds_alternative<double*>(target_)) {
    if (!VarIsClear(v)) static_cast<void>(v.AsDouble());
  } else if (std::holds_alternative<int*>(target_)) {
    if (!VarIsClear(v)) {
      // The value arrives as 64 bits: 3000000000 is above the int maximum of 2147483647 and is
      // refused here, because the cast in WriteBack would not notice.
      const std::int64_t i = v.AsInteger();
      if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw EConvertError("O valor " + std::to_string(i) + " não cabe em um inteiro.");
    }
  } else if (std::holds_alternative<std::string*>(target_)) {
    static_cast<void>(VarToStr(v));
  }
}

// Expects a value that CheckWriteBack has accepted, since the int branch narrows without looking
// at the range. A clear variant becomes 0 in a numeric variable.
void TCallArg::WriteBack(const Variant& v) {
  if (auto* p = std::get_if<Variant*>(&target_)) {
    **p = v;
  } else if (auto* s = std::get_if<std::string*>(&target_)) {
    **s = VarToStr(v);
  } else if (auto* d = std::get_if<double*>(&target_)) {
    **d = VarIsClear(v) ? 0.0 : v.AsDouble();
  } else if (auto* i = std::get_if<int*>(&target_)) {
    **i = VarIsClear(v) ? 0 : static_cast<int>(v.AsInteger());
  }
}

// The vector is the call's own, but its by-reference arguments still point at the caller's
// variables, and do_call fills those in.
Variant TAppServer::Call(const std::string& method, std::vector<TCallArg> args) {
  return conn_.do_call(method, args);
}

// ---- the socket -------------------------------------------------------------

struct TSocketConnection::Impl {
  // Declared before stream, which is built on it and must be destroyed before it.
  asio::io_context io;
  net::Stream stream{asio::ip::tcp::socket(io)};
  net::FrameDecoder decoder;
  // Shared by the polling reads and the asynchronous ones. Only one read is under way at a time,
  // and Received hands its bytes to the decoder before the next begins.
  std::array<char, 64 * 1024> chunk{};
  // Kept from call to call: a small call allocates no buffer of its own.
  msgpack::sbuffer call_buf;
  // The framed bytes of a call. A login builds its frame in a local vector instead, so credentials
  // do not stay in this one.
  std::vector<char> frame;
  msgpack::zone zone;  // where replies are unpacked
  bool open = false;  // the hello was accepted

  explicit Impl(std::size_t max_frame) : decoder(max_frame) {}

  // Also called when nothing is connected, as by log_in before its first attempt. Clearing the
  // decoder keeps the remains of one connection from being read as the start of the next one's
  // reply.
  void Shut() {
    stream.Shutdown(asio::ip::tcp::socket::shutdown_both);
    stream.Close();
    decoder.Clear();
    open = false;
  }

  // Runs the queued operations until done is set or the time is up; on time-out the socket
  // is closed and the aborted handlers are drained so that nothing refers to this stack frame.
  bool RunFor(int timeout_ms, const bool& done, const std::function<void()>& cancel = {}) {
    // A context that ran out of work stays stopped, and without the restart the next run would
    // return at once.
    io.restart();
    io.run_for(std::chrono::milliseconds(timeout_ms));
    // The handlers set done through the caller's variable. run_for returns before the time is up
    // once no operation is left.
    if (done) return true;
    // Closing the stream does not reach work outside the socket, such as name resolution; cancel
    // is there for that.
    if (cancel) cancel();
    stream.Close();
    io.restart();
    io.run();
    return false;
  }

  bool Connect(const std::string& host, int port, int timeout_ms) {
    // Both nested handlers write to these locals by reference. That holds because the handlers run
    // only inside RunFor, before this method returns.
    bool done = false;
    asio::error_code result = asio::error::timed_out;
    asio::ip::tcp::resolver resolver(io);
    resolver.async_resolve(
        host, std::to_string(port),
        [&](const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& endpoints) {
          if (ec) {
            result = ec;
            done = true;
            return;
          }
          asio::async_connect(stream.Socket(), endpoints,
                              [&](const asio::error_code& cec, const asio::ip::tcp::endpoint&) {
                                result = cec;
                                done = true;
                              });
        });
    if (!RunFor(timeout_ms, done, [&] { resolver.cancel(); })) return false;
    if (result) return false;
    asio::error_code ignored;
    // Small frames leave at once instead of waiting to be joined with later data. Failure of
    // either option is ignored: without non-blocking mode TryInPlace steps aside and the exchange
    // runs through asio alone.
    stream.Socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    // Frames are then written and read in place (see TryInPlace).
    stream.Socket().non_blocking(true, ignored);
    return true;
  }

  // The TLS handshake, within the time-out; nullopt when it completed, or why it did not.
  std::optional<Outcome> Handshake(int timeout_ms) {
    bool done = false;
    asio::error_code result;
    stream.AsyncHandshake([&](const asio::error_code& ec) {
      result = ec;
      done = true;
    });
    if (!RunFor(timeout_ms, done)) return Outcome::Timeout;
    // Every TLS failure comes back as Lost; secure then asks the stream for the verify result to
    // tell a refused certificate from the rest.
    if (result) return Outcome::Lost;
    return std::nullopt;
  }

  // Bytes read into chunk. A large reply's frame gets its whole room once its length is known,
  // rather than growing by doubling and copying what it holds at each step.
  void Received(std::size_t n) {
    decoder.Feed(chunk.data(), n);
    // The limit is 262144 bytes: an announced reply of 1 MiB gets its room here, while one of 10
    // KiB is left to grow by itself.
    if (const std::optional<std::size_t> length = decoder.Announced(); length && *length > kKeptCallBuffer)
      decoder.ReserveFrame(chunk.size());
  }

  // The next complete frame already read, if any.
  std::optional<Outcome> Take(std::optional<std::vector<char>>& body) {
    try {
      body = decoder.Next();
    } catch (const net::FrameError&) {
      return Outcome::BadReply;
    }
    // An empty result means the frame is still incomplete and the caller must read more. Done and
    // BadReply both end the exchange.
    if (body) return Outcome::Done;
    return std::nullopt;
  }

  // The fast path of an exchange: writes the frame at once and polls for the reply for up to
  // poll_us. Returns the bytes written, and sets outcome when the exchange is over.
  std::size_t TryInPlace(const std::vector<char>& frame, int poll_us,
                         std::optional<std::vector<char>>& body, std::optional<Outcome>& outcome) {
    // On a blocking socket these reads and writes could wait past the deadline, so everything is
    // left to the asynchronous path in Exchange.
    if (!stream.Socket().non_blocking()) return 0;
    std::size_t sent = 0;
    asio::error_code ec;
    while (sent < frame.size()) {
      sent += stream.WriteSome(asio::buffer(frame) + sent, ec);
      // A full send buffer is no error. If 60000 of 100000 bytes were taken, 60000 is returned and
      // Exchange goes on from that offset.
      if (ec == asio::error::would_block || ec == asio::error::try_again) return sent;
      if (ec) {
        outcome = Outcome::Lost;
        return sent;
      }
    }
    // The decoder is asked before the socket, because a frame it already holds would not be
    // announced by new bytes. The condition is true for any outcome, BadReply included.
    if ((outcome = Take(body))) return sent;
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(poll_us);
    for (;;) {
      const std::size_t n = stream.ReadSome(asio::buffer(chunk), ec);
      if (!ec) {
        Received(n);
        if ((outcome = Take(body))) return sent;
        continue;
      }
      if (ec != asio::error::would_block && ec != asio::error::try_again) {
        outcome = Outcome::Lost;
        return sent;
      }
      // The clock is consulted only after a read that found nothing, so even a poll_us of 0 reads
      // the socket once.
      if (std::chrono::steady_clock::now() >= until) return sent;
      // On a single CPU the server needs this one to answer at all.
      std::this_thread::yield();
    }
  }

  // Sends one frame and waits for the next one, within one deadline.
  Outcome Exchange(const std::vector<char>& frame, int timeout_ms, int poll_us,
                   std::vector<char>& reply) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<std::vector<char>> body;
    std::optional<Outcome> fast;
    const std::size_t sent = TryInPlace(frame, poll_us, body, fast);
    // An outcome from the fast path is final. Otherwise the remaining bytes and the reply go
    // through asio below, with body and the decoder keeping what has already arrived.
    if (fast) {
      if (*fast == Outcome::Done) reply = std::move(*body);
      return *fast;
    }
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - started)
                           .count();
    // Time spent polling counts against the same deadline: with a time-out of 30000 ms and 12 ms
    // spent, 29988 remain. The floor of 0 keeps an overspent budget from going negative.
    const int left = static_cast<int>(std::max<std::int64_t>(0, timeout_ms - spent));

    bool done = false;
    Outcome outcome = Outcome::Lost;
    // Held in a std::function so that the completion handler can start the next read by calling it
    // again. It and the other locals are captured by reference, and RunFor leaves no handler
    // pending when it returns.
    std::function<void()> read_more;
    auto take = [&]() -> bool {
      const std::optional<Outcome> o = Take(body);
      if (!o) return false;
      outcome = *o;
      // Once done is set no further operation is started, so the context runs out of work and
      // RunFor returns early.
      done = true;
      return true;
    };
    read_more = [&]() {
      stream.AsyncReadSome(asio::buffer(chunk), [&](const asio::error_code& ec, std::size_t n) {
        if (ec) {
          outcome = Outcome::Lost;
          done = true;
          return;
        }
        Received(n);
        if (!take()) read_more();
      });
    };
    if (sent == frame.size()) {
      read_more();
    } else {
      stream.AsyncWrite(asio::buffer(frame) + sent,
                        [&](const asio::error_code& ec, std::size_t) {
                          if (ec) {
                            outcome = Outcome::Lost;
                            done = true;
                            return;
                          }
                          // The decoder is checked first here too, since reading for a frame that
                          // is already complete would wait for bytes that may not come.
                          if (!take()) read_more();
                        });
    }
    if (!RunFor(left, done)) return Outcome::Timeout;
    // body holds a frame only when the outcome is Done.
    if (outcome == Outcome::Done) reply = std::move(*body);
    return outcome;
  }
};

TSocketConnection::TSocketConnection() : impl_(std::make_unique<Impl>(settings_.MaxFrame)) {}

TSocketConnection::~TSocketConnection() {
  // AfterDisconnect may refer to a derived object that is already gone: close quietly.
  impl_->Shut();
  // OPENSSL_cleanse is used because the compiler may drop an ordinary overwrite of memory that is
  // about to be freed.
  OPENSSL_cleanse(password_.data(), password_.size());
  OPENSSL_cleanse(ticket_.data(), ticket_.size());
}

std::string TSocketConnection::Host() const { return host_; }
void TSocketConnection::SetHost(std::string host) { host_ = std::move(host); }
int TSocketConnection::Port() const { return port_; }
void TSocketConnection::SetPort(int port) { port_ = port; }
std::string TSocketConnection::ServerName() const { return server_name_; }
void TSocketConnection::SetServerName(std::string name) { server_name_ = std::move(name); }
std::string TSocketConnection::Operator() const { return operator_; }
void TSocketConnection::SetOperator(std::string op) { operator_ = std::move(op); }
void TSocketConnection::SetPassword(std::string password) {
  // The old text is wiped first, as the move may release its memory with the contents still in it.
  OPENSSL_cleanse(password_.data(), password_.size());
  password_ = std::move(password);
}
void TSocketConnection::SetTicket(std::string ticket) {
  OPENSSL_cleanse(ticket_.data(), ticket_.size());
  ticket_ = std::move(ticket);
}
const std::string& TSocketConnection::Ticket() const { return ticket_; }
void TSocketConnection::SetAskTicket(bool value) { ask_ticket_ = value; }
TSocketSettings& TSocketConnection::Settings() { return settings_; }
const TTlsSettings& TSocketConnection::Tls() const { return tls_; }
void TSocketConnection::SetTls(TTlsSettings tls) { tls_ = std::move(tls); }

bool TSocketConnection::Connected() const { return impl_->open; }

void TSocketConnection::SetConnected(bool value) {
  if (value)
    Open();
  else
    Close();
}

// Always throws, and callers rely on that. The open flag is read before Shut clears it, so
// AfterDisconnect runs only for a session that had been accepted and not for a failed login.
void TSocketConnection::fail(const std::string& message) {
  const bool was_open = impl_->open;
  impl_->Shut();
  if (was_open && AfterDisconnect) AfterDisconnect(*this);
  throw ESocketError(message);
}

void TSocketConnection::Open() {
  if (impl_->open) return;
  if (BeforeConnect) BeforeConnect(*this);
  using std::chrono::milliseconds;
  const auto give_up_at = std::chrono::steady_clock::now() + milliseconds(settings_.BusyRetryMs);
  // At least 1, because a pause of 0 would stay 0 however often it is doubled.
  int pause_ms = std::max(1, settings_.BusyFirstPauseMs);
  std::minstd_rand jitter(std::random_device{}());
  for (;;) {
    // Only a refusal sent by the server comes back as a value; connection, TLS and protocol
    // failures throw out of the loop and are not retried.
    const auto refusal = log_in();
    if (!refusal) break;
    const auto now = std::chrono::steady_clock::now();
    // Any code but "busy" is final. With BusyRetryMs at 0 the first "busy" is final as well.
    if (refusal->first != "busy" || now >= give_up_at) {
      throw EServerError(refusal->second.empty() ? "Operador ou senha inválidos." : refusal->second);
    }
    if (OnBusyWait) OnBusyWait(*this);
    // Takes off up to half the pause at random, so that clients turned away together do not all
    // return together: a pause of 100 ms becomes 50 to 100 ms. The sleep is also cut at the
    // deadline, which leaves room for one last attempt.
    const int cut = std::uniform_int_distribution<int>(0, pause_ms / 2)(jitter);
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        milliseconds(pause_ms - cut), give_up_at - now));
    // From 100 with a maximum of 1000 the pauses run 200, 400, 800, 1000. A maximum below the
    // first pause does not shorten it; the pause then stays as it is.
    pause_ms = std::min(2 * pause_ms, std::max(pause_ms, settings_.BusyMaxPauseMs));
  }
  // Set only now, so that a failure inside log_in does not count as the loss of an open session.
  impl_->open = true;
  if (AfterConnect) AfterConnect(*this);
}

// Makes one attempt. Returns nothing when the server accepted, or the refusal's code and message,
// with the connection already shut; anything else throws.
std::optional<std::pair<std::string, std::string>> TSocketConnection::log_in() {
  impl_->Shut();
  // A new decoder picks up a MaxFrame changed since the last attempt.
  impl_->decoder = net::FrameDecoder(settings_.MaxFrame);
  if (port_ <= 0 || port_ > 65535 ||
      !impl_->Connect(host_, port_, settings_.ConnectTimeoutMs)) {
    impl_->Shut();
    throw ESocketError("Não foi possível conectar ao servidor de aplicação " + host_ + ":" +
                       std::to_string(port_) + ".");
  }
  secure();

  // The password is not left in the freed buffers longer than needed.
  const bool by_ticket = password_.empty() && !ticket_.empty();
  // A password takes precedence over a ticket, and a new ticket is requested only when logging in
  // with the password.
  const bool asking = ask_ticket_ && !by_ticket;
  std::vector<char> frame = by_ticket ? net::EncodeTicketHello(server_name_, operator_, ticket_)
                                      : net::EncodeHello(server_name_, operator_, password_, asking);

  std::vector<char> reply;
  const Outcome outcome =
      impl_->Exchange(frame, settings_.CallTimeoutMs, settings_.ReplyPollMicros, reply);
  std::fill(frame.begin(), frame.end(), '\0');
  switch (outcome) {
    case Outcome::Done: break;
    // fail throws, so these cases do not run into one another.
    case Outcome::Timeout: fail(kTimeout);
    case Outcome::Lost: fail(kLost);
    case Outcome::BadReply: fail(kBadReply);
  }

  std::optional<std::pair<std::string, std::string>> refusal;
  try {
    // The handle owns the unpacked objects, so the texts are copied out with text_of before it
    // goes.
    const msgpack::object_handle handle = net::UnpackMap(reply);
    const msgpack::object& map = handle.get();
    if (const msgpack::object* err = net::FindKey(map, "error")) {
      const msgpack::object* code = net::FindKey(*err, "code");
      const msgpack::object* message = net::FindKey(*err, "message");
      refusal.emplace(code ? text_of(*code) : std::string(),
                      message ? text_of(*message) : std::string());
    } else {
      const msgpack::object* ok = net::FindKey(map, "ok");
      // Only a boolean true under "ok" is an acceptance; a missing key or another type is a bad
      // reply.
      if (!ok || ok->type != msgpack::type::BOOLEAN || !ok->via.boolean) fail(kBadReply);
      const msgpack::object* issued = net::FindKey(map, "ticket");
      if (asking && issued != nullptr && issued->type == msgpack::type::STR && issued->via.str.size > 0) {
        SetTicket(text_of(*issued));
        // From now on the ticket logs in: the password is not kept.
        SetPassword({});
        // With the password cleared and a ticket set, the next log_in takes the ticket path by
        // itself.
        ask_ticket_ = false;
      }
    }
  } catch (const net::FrameError&) {
    fail(kBadReply);
  }
  if (refusal) impl_->Shut();
  return refusal;
}

// Nothing is sent before this has passed: a server that cannot be verified never sees the hello.
void TSocketConnection::secure() {
  const std::string where = host_ + ":" + std::to_string(port_);
  auto refuse = [this](const std::string& message) {
    impl_->Shut();
    throw ESocketError(message);
  };
  // With neither a CA file nor a fingerprint the stream stays in the clear, which is accepted only
  // within this machine. The test uses the address actually connected to, not the host's name, and
  // an unreadable address is refused.
  if (tls_.CaFile.empty() && tls_.Fingerprint.empty()) {
    asio::error_code ec;
    const auto peer = impl_->stream.Socket().remote_endpoint(ec);
    if (!ec && peer.address().is_loopback()) return;
    refuse("O servidor de aplicação " + where +
           " não está nesta máquina e a sessão não diz como verificá-lo: informe em [tls] o "
           "certificado (ca_file) ou a impressão digital (fingerprint) do servidor.");
  }
  std::optional<std::string> pinned;
  if (!tls_.Fingerprint.empty()) {
    // Brought to one form before the comparison below, and before the handshake, so that a
    // malformed setting is reported as such.
    pinned = net::NormalFingerprint(tls_.Fingerprint);
    if (!pinned) {
      refuse("Impressão digital do servidor inválida: " + tls_.Fingerprint +
             " (são os 64 dígitos hexadecimais do SHA-256 do certificado).");
    }
  }
  try {
    // With no CA file the handshake accepts any certificate and the fingerprint check below
    // decides. When both are set, both must pass.
    net::TlsContext context = net::TlsContext::ForClient(tls_.CaFile);
    impl_->stream.StartTls(context, net::Stream::Role::Client, host_);
  } catch (const ESocketError& e) {
    refuse(e.what());
  }
  if (const std::optional<Outcome> failed = impl_->Handshake(settings_.ConnectTimeoutMs)) {
    // Read before refuse, which shuts the stream down.
    const long verify_result = impl_->stream.VerifyResult();
    if (*failed == Outcome::Timeout) refuse(kTimeout);
    if (!tls_.CaFile.empty() && verify_result != X509_V_OK)
      refuse(untrusted(verify_result, where, host_, tls_.CaFile));
    refuse("Não foi possível estabelecer uma conexão segura (TLS) com o servidor de aplicação " +
           where + ".");
  }
  if (pinned && impl_->stream.PeerFingerprint() != *pinned) {
    refuse("O certificado do servidor de aplicação " + where +
           " não confere com a impressão digital da sessão.");
  }
}

void TSocketConnection::Close() {
  // A session that was never accepted is closed without AfterDisconnect.
  if (!impl_->open) {
    impl_->Shut();
    return;
  }
  impl_->Shut();
  if (AfterDisconnect) AfterDisconnect(*this);
}

TAppServer& TSocketConnection::AppServer() {
  if (!impl_->open) throw ESocketError(kNotOpen);
  return app_server_;
}

Variant TSocketConnection::do_call(const std::string& method, std::vector<TCallArg>& args) {
  // Checked here as well as in AppServer, because a caller may keep that reference after the
  // session has closed.
  if (!impl_->open) throw ESocketError(kNotOpen);
  const std::uint64_t id = next_id_++;

  // "byref" lists the arguments passed by reference, and only those come back in "refs".
  std::uint32_t marked = 0;
  // Counted beforehand because msgpack writes an array's length ahead of its elements.
  for (const TCallArg& a : args) marked += a.IsRef() ? 1 : 0;
  msgpack::sbuffer& buf = impl_->call_buf;
  buf.clear();
  msgpack::packer<msgpack::sbuffer> pk(buf);
  // Must equal the number of key and value pairs packed below: id, method, args and byref.
  pk.pack_map(4);
  pk.pack("id");
  pk.pack(id);
  pk.pack("method");
  pk.pack(method);
  pk.pack("args");
  pk.pack_array(static_cast<std::uint32_t>(args.size()));
  for (const TCallArg& a : args) PackVariant(pk, a.Value());
  pk.pack("byref");
  pk.pack_array(marked);
  // Positions are zero-based: for a value followed by two references, "byref" is [1, 2].
  for (std::uint32_t i = 0; i < args.size(); ++i)
    if (args[i].IsRef()) pk.pack(i);
  const std::size_t size = buf.size();
  // Nothing has been sent yet, so the call is refused without closing the session. The oversized
  // buffer is released first, as clear would keep its memory.
  if (size > settings_.MaxFrame) {
    buf = msgpack::sbuffer();
    throw EInvalidOperation(kTooLarge);
  }
  net::EncodeFrame(buf.data(), size, impl_->frame);
  if (size > kKeptCallBuffer) buf = msgpack::sbuffer();

  std::vector<char> reply;
  const Outcome outcome = impl_->Exchange(impl_->frame, settings_.CallTimeoutMs,
                                          settings_.ReplyPollMicros, reply);
  // Swapping with an empty vector gives the memory back. It is done before the outcome is
  // examined, since fail would skip it.
  if (impl_->frame.capacity() > kKeptCallBuffer) std::vector<char>().swap(impl_->frame);
  switch (outcome) {
    case Outcome::Done: break;
    case Outcome::Timeout: fail(kTimeout);
    case Outcome::Lost: fail(kLost);
    case Outcome::BadReply: fail(kBadReply);
  }

  Variant result;
  VariantArray refs;
  // Whether refs holds every argument (a server that predates "byref") or the marked ones.
  bool every_argument = false;
  std::optional<std::string> error;
  try {
    // The objects point into reply, which outlives them; the variants are copies.
    const msgpack::object map = net::UnpackMapInPlace(reply, impl_->zone);
    const msgpack::object* rid = net::FindKey(map, "id");
    // The reply must echo this call's number; any other means requests and replies are out of
    // step, and the session is closed.
    if (!rid || rid->type != msgpack::type::POSITIVE_INTEGER || rid->via.u64 != id)
      fail(kBadReply);
    if (const msgpack::object* err = net::FindKey(map, "error")) {
      // Even without a message, error is given a value, so an empty text still counts as a
      // failure.
      const msgpack::object* message = net::FindKey(*err, "message");
      error = message ? text_of(*message) : std::string();
    } else {
      const msgpack::object* res = net::FindKey(map, "result");
      const msgpack::object* rr = net::FindKey(map, "refs");
      if (!res || !rr || rr->type != msgpack::type::ARRAY ||
          (rr->via.array.size != marked && rr->via.array.size != args.size()))
        fail(kBadReply);
      // With four arguments of which two are marked, a list of 2 holds the marked ones and a list
      // of 4 holds every argument. When all are marked both readings agree.
      every_argument = rr->via.array.size != marked;
      result = VariantFromObject(*res);
      refs.reserve(rr->via.array.size);
      for (std::uint32_t i = 0; i < rr->via.array.size; ++i)
        refs.push_back(VariantFromObject(rr->via.array.ptr[i]));
    }
  } catch (const net::FrameError&) {
    fail(kBadReply);
  } catch (const EConvertError&) {
    fail(kBadReply);
  }
  impl_->zone.clear();  // a large reply's objects are not kept until the next one
  // The buffer goes back to the decoder only now, because the unpacked objects pointed into it
  // until this point.
  impl_->decoder.Recycle(std::move(reply));
  // Thrown after the cleanup and without fail: the exchange itself was sound, so the session stays
  // open and no variable is changed.
  if (error) throw EServerError(error->empty() ? "Erro no servidor de aplicação." : *error);

  // All or nothing: a value that does not fit its variable leaves every variable as it was.
  auto each_ref = [&](auto&& f) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (!args[i].IsRef()) continue;
      // With the second and fourth of four arguments marked, a short list gives them refs[0] and
      // refs[1], and a full one refs[1] and refs[3].
      f(args[i], refs[every_argument ? i : k]);
      ++k;
    }
  };
  // This pass must finish for all references before the next one stores anything.
  each_ref([](const TCallArg& a, const Variant& v) { a.CheckWriteBack(v); });
  each_ref([](TCallArg& a, const Variant& v) { a.WriteBack(v); });
  return result;
}

}  // namespace vcl
