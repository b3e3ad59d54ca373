#include "net/ServerTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <asio.hpp>
#include <spdlog/spdlog.h>

#include "net/FailedLogins.h"
#include "net/Frame.h"
#include "net/RepeatLimiter.h"
#include "net/Stream.h"
#include "net/Tls.h"
#include "platform/Exceptions.h"
#include "platform/VariantMsgpack.h"

namespace net {

CallError::CallError(std::string code, std::string message)
    : vcl::EServerError(message), code(std::move(code)) {}

namespace {

const char* const kLoginRefused = "Operador ou senha inválidos.";
const char* const kHelloExpected = "A conexão deve começar pela identificação do operador.";
const char* const kVersion = "Versão de protocolo não suportada pelo servidor de aplicação.";
const char* const kInternal = "Erro interno no servidor de aplicação.";
const char* const kReplyTooLarge = "A resposta excede o tamanho máximo aceito pela conexão.";
const char* const kBusy = "Servidor ocupado. Tente novamente em instantes.";

constexpr unsigned kMinThreads = 4;
// A refused connection is closed gracefully: our side first, then we read what the client still
// sends (its hello) until it closes too, so that the refusal is not lost to a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kMaxLingering = 256;
// After a connection that held more than this closes, freed memory goes back to the system.
constexpr std::size_t kTrimAfter = 1u << 20;

using Clock = std::chrono::steady_clock;
using Packer = msgpack::packer<msgpack::sbuffer>;

void pack_error(Packer& pk, const std::string& code, const std::string& message) {
  pk.pack("error");
  pk.pack_map(2);
  pk.pack("code");
  pk.pack(code);
  pk.pack("message");
  pk.pack(message);
}

std::vector<char> hello_error(const std::string& code, const std::string& message) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(1);
  pack_error(pk, code, message);
  return EncodeFrame(buf);
}

msgpack::sbuffer call_error(std::uint64_t id, const std::string& code, const std::string& message) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(2);
  pk.pack("id");
  pk.pack(id);
  pack_error(pk, code, message);
  return buf;
}

std::vector<char> hello_ok() {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(1);
  pk.pack("ok");
  pk.pack(true);
  return EncodeFrame(buf);
}

std::string text_of(const msgpack::object& o) { return std::string(o.via.str.ptr, o.via.str.size); }

// A name from a hello, for the log: short and free of control characters, so that it cannot
// fake log lines.
std::string for_log(const std::string& text) {
  std::string clean;
  for (const char c : text.substr(0, 40)) {
    clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  return text.size() > 40 ? clean + "..." : clean;
}

void release_freed_memory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks of large frames in its per-thread arenas otherwise.
  malloc_trim(0);
#endif
}

// The answer to one frame.
// The bytes of a reply around its result and arguments, and what a result packs to at least,
// so that a large packet's frame is allocated once.
constexpr std::size_t kReplyOverhead = 64;

// The packets of a result ([code, packet] envelopes, arrays of packets) are what make it large.
std::size_t packed_size_hint(const vcl::Variant& value, int depth = 0) {
  if (value.Type() == vcl::VarType::Bytes) return value.AsBytes().size();
  if (!value.IsArray() || depth == 2) return 0;
  std::size_t size = 0;
  for (const vcl::Variant& element : value.AsArray()) size += packed_size_hint(element, depth + 1);
  return size;
}

struct Outcome {
  std::vector<char> reply;           // empty: nothing to send
  std::optional<std::string> close;  // set: close (after sending the reply, if any)
};

}  // namespace

struct ServerTransport::Impl {
  struct Waiting;
  struct Lingering;
  struct Connection;

  // A hello waiting for a login thread.
  struct LoginJob {
    std::shared_ptr<Waiting> conn;
    std::string server, op, password;
  };
  struct LoginResult {
    enum class Kind { Accepted, Refused, Busy, Failed } kind = Kind::Refused;
    std::unique_ptr<Session> session;
    std::string message;  // for the client
    std::string detail;   // for the log (Failed)
  };

  Impl(ServerSettings s, SessionFactory& f)
      : settings(std::move(s)), factory(f), limiter(io), failures(settings.login_delays) {}

  // ---- on the listener's thread ----
  void Accept();
  void Admit(asio::ip::tcp::socket socket);
  void Refuse(Stream stream, const std::string& peer, const std::string& why);
  bool MakeRoom();
  void ForgetWaiting(Waiting& w);  // it no longer counts against the limits
  // Sends the last frame, if any, then closes gracefully.
  void Linger(Stream stream, std::vector<char> last = {});
  void QueueLogin(LoginJob job);
  void FinishLogin(LoginJob job, LoginResult result);
  void HandOver(Waiting& w, std::unique_ptr<Session> session);
  void CloseAll();

  // ---- login threads ----
  void LoginLoop();
  LoginResult RunLogin(const LoginJob& job);
  std::optional<LoginJob> NextJob();  // with login_mutex held

  // ---- logged-in connections and their pool ----
  bool ReserveSlot();
  void ReleaseSlot();
  void Register(const std::shared_ptr<Connection>& conn);
  void Forget(std::uint64_t id);
  void Dispatch(std::shared_ptr<Connection> conn);
  void Spawn();
  void Work(std::uint64_t key);
  void StopPool();

  ServerSettings settings;
  SessionFactory& factory;
  std::optional<TlsContext> tls;  // set: every connection starts with a TLS handshake
  // The listener's thread runs this one alone: the acceptor, the connections that have not
  // logged in yet (none holds a thread) and the graceful closes. Stop posts to it.
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer accept_retry{io};
  std::thread listener;
  RepeatLimiter limiter;
  FailedLogins failures;
  std::uint64_t next_connection = 1;
  std::map<std::uint64_t, std::shared_ptr<Waiting>> waiting;  // by id, so oldest first
  std::map<std::string, std::size_t> waiting_by_address;
  std::map<std::uint64_t, std::shared_ptr<Lingering>> lingering;
  std::uint64_t next_lingering = 0;
  bool closing = false;  // Stop has begun: nothing new is admitted

  // Hellos waiting for a password check, by peer address. The next check goes to the address
  // whose last one began longest ago (a new address first), so a flooding address gets its turn
  // after each of the others.
  struct Turns {
    std::deque<LoginJob> jobs;
    std::uint64_t last_turn = 0;  // 0: none yet
    std::uint64_t arrived = 0;
    unsigned running = 0;
  };
  std::mutex login_mutex;
  std::condition_variable login_wake;
  std::map<std::string, Turns> login_queue;
  std::size_t queued_logins = 0;
  std::uint64_t login_clock = 0;
  std::vector<std::thread> login_threads;
  bool login_stopping = false;

  std::mutex connections_mutex;
  std::map<std::uint64_t, std::weak_ptr<Connection>> connections;
  std::size_t slots = 0;  // logged in, plus logins under way that will take a place

  // The pool: a thread serves one logged-in connection from its hello to its close, then waits
  // for the next. It starts with `keep` threads and grows while every thread is busy; threads
  // beyond `keep` end when their connection does.
  std::mutex pool_mutex;
  std::condition_variable pool_wake;
  std::deque<std::shared_ptr<Connection>> ready;
  std::map<std::uint64_t, std::thread> workers;
  std::vector<std::thread> retired;  // ended, to be joined
  std::uint64_t next_worker = 0;
  std::size_t idle = 0;
  std::size_t keep = kMinThreads;
  bool pool_stopping = false;

  bool started = false;
  bool stopped = false;
  unsigned short port = 0;
  std::string host;
};

// ---- before the login ---------------------------------------------------------------------

// A connection that has not logged in: a socket, a timer and a few KiB on the listener's thread.
struct ServerTransport::Impl::Waiting : std::enable_shared_from_this<Waiting> {
  enum class Stage { Hello, Login, Answer, Done };

  Waiting(Impl& owner, Stream s, std::uint64_t cid, std::string addr, std::string from)
      : server(owner),
        stream(std::move(s)),
        timer(stream.Socket().get_executor()),
        decoder(owner.settings.hello_max_frame),
        id(cid),
        address(std::move(addr)),
        peer(std::move(from)) {}

  void Start() {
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
                                 "connection " + std::to_string(self->id) + " from " +
                                     self->peer + ": TLS handshake failed: " + ec.message());
        self->Drop();
        return;
      }
      self->Read();
    });
  }

  void Read() {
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

  void OnHello(const std::vector<char>& body) {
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
      Answer(hello_error("login", kHelloExpected), "first frame is not a hello");
      return;
    }
    if (hello->type != msgpack::type::POSITIVE_INTEGER || hello->via.u64 != 1) {
      Answer(hello_error("login", kVersion), "unsupported hello version");
      return;
    }
    const msgpack::object* server_name = FindKey(map, "server");
    const msgpack::object* op = FindKey(map, "operator");
    const msgpack::object* password = FindKey(map, "password");
    for (const msgpack::object* o : {server_name, op, password}) {
      if (!o || o->type != msgpack::type::STR) {
        Answer(hello_error("login", kLoginRefused), "incomplete hello");
        return;
      }
    }
    stage = Stage::Login;
    server.QueueLogin(
        {shared_from_this(), text_of(*server_name), text_of(*op), text_of(*password)});
  }

  // A peer breaking the framing before its hello: closed without a word.
  void Fault(const std::string& reason) {
    server.limiter.Log(spdlog::level::warn, "connections closed for a broken first frame",
                       "connection " + std::to_string(id) + " from " + peer +
                           " closed before its hello: " + reason);
    Drop();
  }

  // Sends the frame, then closes gracefully; the connection no longer counts as waiting.
  void Answer(std::vector<char> frame, const std::string& reason) {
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

  // Holds the answer back for a while (a refused login), the place kept meanwhile.
  void AnswerLater(std::vector<char> frame, const std::string& reason, Clock::duration delay) {
    stage = Stage::Answer;
    timer.expires_after(delay);
    timer.async_wait([self = shared_from_this(), frame = std::move(frame), reason](
                         const asio::error_code& ec) mutable {
      if (ec || self->stage != Stage::Answer) return;
      self->Answer(std::move(frame), reason);
    });
  }

  void Drop() {
    if (stage == Stage::Done) return;
    const auto self = shared_from_this();
    server.ForgetWaiting(*this);
    stage = Stage::Done;
    timer.cancel();
    stream.Close();
  }

  Impl& server;
  Stream stream;
  asio::steady_timer timer;
  FrameDecoder decoder;
  std::array<char, 4096> chunk{};
  std::vector<char> out;
  const std::uint64_t id;
  const std::string address;  // the peer's, without the port
  const std::string peer;
  Stage stage = Stage::Hello;
  bool counted = true;  // in the waiting tables
};

// A connection being closed gracefully after its last frame: the frame is sent (a busy answer
// under TLS waits for the handshake), our side is shut, and whatever the client still sends is
// read and dropped until it closes too or the time is up.
struct ServerTransport::Impl::Lingering : std::enable_shared_from_this<Lingering> {
  Lingering(Impl& owner, Stream s, std::uint64_t k, std::vector<char> frame)
      : server(owner),
        stream(std::move(s)),
        timer(stream.Socket().get_executor()),
        key(k),
        last(std::move(frame)) {}

  void Start() {
    timer.expires_after(kLingerTime);
    timer.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec) self->Finish();
    });
    if (last.empty()) {
      ShutAndDrain();
      return;
    }
    stream.AsyncWrite(asio::buffer(last), [self = shared_from_this()](const asio::error_code& ec,
                                                                      std::size_t) {
      if (ec || self->done) {
        self->Finish();
        return;
      }
      self->ShutAndDrain();
    });
  }

  void ShutAndDrain() {
    stream.Shutdown(asio::ip::tcp::socket::shutdown_send);
    Drain();
  }

  void Drain() {
    // Raw bytes: under TLS only the client's close_notify or leftovers can still come.
    stream.Socket().async_read_some(asio::buffer(sink), [self = shared_from_this()](
                                                            const asio::error_code& ec, std::size_t) {
      if (ec || self->done) {
        self->Finish();
        return;
      }
      self->Drain();
    });
  }

  void Finish() {
    if (done) return;
    done = true;
    timer.cancel();
    stream.Close();
    server.lingering.erase(key);
  }

  Impl& server;
  Stream stream;
  asio::steady_timer timer;
  const std::uint64_t key;
  std::vector<char> last;
  std::array<char, 512> sink{};
  bool done = false;
};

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

void ServerTransport::Impl::Refuse(Stream stream, const std::string& peer,
                                   const std::string& why) {
  limiter.Log(spdlog::level::warn, "connections refused as busy",
              "connection from " + peer + " refused: " + why);
  Linger(std::move(stream), hello_error("busy", kBusy));
}

void ServerTransport::Impl::ForgetWaiting(Waiting& w) {
  if (!w.counted) return;
  w.counted = false;
  waiting.erase(w.id);
  const auto found = waiting_by_address.find(w.address);
  if (found != waiting_by_address.end() && --found->second == 0) waiting_by_address.erase(found);
}

// The oldest connection still sending its hello, from the address with most of them, is told
// the server is busy; false when there is none.
bool ServerTransport::Impl::MakeRoom() {
  Waiting* victim = nullptr;
  std::size_t most = 0;
  for (const auto& [cid, w] : waiting) {
    if (w->stage != Waiting::Stage::Hello) continue;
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
  victim->Answer(hello_error("busy", kBusy), "closed to make room");
  return true;
}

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
  const auto from_address = waiting_by_address.find(address);
  if (from_address != waiting_by_address.end() &&
      from_address->second >= settings.max_waiting_per_address) {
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

void ServerTransport::Impl::QueueLogin(LoginJob job) {
  std::lock_guard lock(login_mutex);
  Turns& turns = login_queue[job.conn->address];
  if (turns.arrived == 0) turns.arrived = ++login_clock;
  turns.jobs.push_back(std::move(job));
  ++queued_logins;
  login_wake.notify_one();
}

std::optional<ServerTransport::Impl::LoginJob> ServerTransport::Impl::NextJob() {
  Turns* next = nullptr;
  for (auto& [address, turns] : login_queue) {
    if (turns.jobs.empty()) continue;
    if (!next || std::pair(turns.last_turn, turns.arrived) < std::pair(next->last_turn, next->arrived))
      next = &turns;
  }
  if (!next) return std::nullopt;
  LoginJob job = std::move(next->jobs.front());
  next->jobs.pop_front();
  --queued_logins;
  next->last_turn = ++login_clock;
  ++next->running;
  return job;
}

void ServerTransport::Impl::LoginLoop() {
  std::unique_lock lock(login_mutex);
  for (;;) {
    login_wake.wait(lock, [this] { return login_stopping || queued_logins > 0; });
    if (login_stopping) return;
    std::optional<LoginJob> job = NextJob();
    lock.unlock();
    const std::string address = job->conn->address;
    LoginResult result = RunLogin(*job);
    std::fill(job->password.begin(), job->password.end(), '\0');
    asio::post(io, [this, j = std::move(*job), r = std::move(result)]() mutable {
      FinishLogin(std::move(j), std::move(r));
    });
    lock.lock();
    // An address is remembered while it has a check queued or running.
    const auto found = login_queue.find(address);
    if (found != login_queue.end() && --found->second.running == 0 && found->second.jobs.empty())
      login_queue.erase(found);
  }
}

ServerTransport::Impl::LoginResult ServerTransport::Impl::RunLogin(const LoginJob& job) {
  LoginResult result;
  using Kind = LoginResult::Kind;
  // A login that would find no place is not worth a password check.
  if (!ReserveSlot()) {
    result.kind = Kind::Busy;
    result.message = kBusy;
    return result;
  }
  try {
    result.session = factory.Open(job.server, job.op, job.password);
    result.kind = result.session ? Kind::Accepted : Kind::Refused;
    result.message = kLoginRefused;
  } catch (const CallError& e) {
    result.kind = Kind::Refused;
    result.message = e.what();
  } catch (const std::exception& e) {
    result.kind = Kind::Failed;
    result.message = kInternal;
    result.detail = e.what();
  } catch (...) {
    result.kind = Kind::Failed;
    result.message = kInternal;
    result.detail = "unknown exception";
  }
  if (result.kind != Kind::Accepted) ReleaseSlot();
  return result;
}

void ServerTransport::Impl::FinishLogin(LoginJob job, LoginResult result) {
  using Kind = LoginResult::Kind;
  Waiting& w = *job.conn;
  if (closing || w.stage != Waiting::Stage::Login) {
    if (result.kind == Kind::Accepted) ReleaseSlot();
    w.Drop();
    return;
  }
  const std::string who = "connection " + std::to_string(w.id) + " from " + w.peer;
  switch (result.kind) {
    case Kind::Accepted:
      spdlog::info("{}: operator '{}' logged in to {}", who, for_log(job.op), for_log(job.server));
      HandOver(w, std::move(result.session));
      return;
    case Kind::Busy:
      limiter.Log(spdlog::level::warn, "connections refused as busy",
                  who + " refused at its hello: every place is taken");
      w.Answer(hello_error("busy", result.message), "busy");
      return;
    case Kind::Failed:
      limiter.Log(spdlog::level::err, "failed logins", who + ": login failed: " + result.detail);
      w.Answer(hello_error("internal", result.message), "login failed");
      return;
    case Kind::Refused: {
      // Neither the operator nor the module is logged: either may be a mistyped password.
      const Clock::duration delay = failures.Failed(w.address, job.op);
      limiter.Log(spdlog::level::warn, "refused logins", who + ": login refused");
      if (delay > Clock::duration::zero()) {
        w.AnswerLater(hello_error("login", result.message), "login refused", delay);
      } else {
        w.Answer(hello_error("login", result.message), "login refused");
      }
      return;
    }
  }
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

// ---- logged in ----------------------------------------------------------------------------

// A logged-in connection has an io_context of its own, run by the one pool thread that serves
// it: the session is never entered twice at once, and the thread that waits for a frame is the
// one that answers it, with no hand-off between threads (each costs a wake-up and a context
// switch). A call blocks only its own thread; the other connections, and new ones, go on.
struct ServerTransport::Impl::Connection : std::enable_shared_from_this<Connection> {
  Connection(Impl& owner, std::unique_ptr<asio::io_context> context, Stream s, std::uint64_t cid,
             std::string from, FrameDecoder bytes, std::unique_ptr<Session> logged_in)
      : server(owner),
        io(std::move(context)),
        stream(std::move(s)),
        idle_timer(stream.Socket().get_executor()),
        decoder(std::move(bytes)),
        id(cid),
        peer(std::move(from)),
        session(std::move(logged_in)) {
    decoder.SetMaxFrame(owner.settings.max_frame);
  }

  // The hello's answer, then the calls that may already have arrived behind it.
  void Start() {
    asio::error_code ec;
    stream.Socket().non_blocking(true, ec);
    write_in_place = !ec;
    if (Send({hello_ok(), std::nullopt})) Pump();
  }

  // Runs the connection to its end on the calling thread.
  void Serve() {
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

  bool HeldMuch() const { return decoder.PeakBytes() > kTrimAfter || big_reply; }

  // On the connection's thread.
  // A fault is a client breaking the protocol: worth a warning, unlike an ordinary close.
  void Close(const std::string& reason, bool fault = false) {
    if (closed) return;
    closed = true;
    spdlog::log(fault ? spdlog::level::warn : spdlog::level::info, "connection {} closed: {}", id,
                reason);
    stream.Shutdown(asio::ip::tcp::socket::shutdown_both);
    stream.Close();
    idle_timer.cancel();
    server.Forget(id);
  }

  // From another thread. The handler holds no strong reference: if the connection has ended
  // meanwhile it is never run, and must not keep the connection and its io_context alive.
  void CloseLater(std::string reason) {
    asio::post(*io, [weak = weak_from_this(), r = std::move(reason)] {
      if (auto self = weak.lock()) self->Close(r);
    });
  }

  void ArmIdle() {
    const int limit = server.settings.idle_timeout_s;
    if (limit <= 0) return;
    idle_timer.expires_after(std::chrono::seconds(limit));
    idle_timer.async_wait([self = shared_from_this(), limit](const asio::error_code& ec) {
      if (ec || self->closed) return;
      self->Close("no frame for " + std::to_string(limit) + " s");
    });
  }

  // Answers the complete frames already read, then reads more. A loop rather than a recursion:
  // a client may send many frames at once.
  void Pump() {
    while (!closed) {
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
                             if (ec == asio::error::eof && self->decoder.AtBoundary())
                               self->Close("closed by the client");
                             else if (ec == asio::error::eof)
                               self->Close("closed by the client inside a frame", true);
                             else
                               self->Close(ec.message());
                             return;
                           }
                           self->decoder.Feed(self->chunk.data(), n);
                           self->Pump();
                         });
  }

  // True when the reply left at once and the next frame may be answered; otherwise the
  // connection is closed or the rest of the reply is on its way.
  bool Send(Outcome outcome) {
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

  bool Sent(const std::optional<std::string>& close) {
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

  // ---- one call -------------------------------------------------------------

  Outcome Handle(const std::vector<char>& body) {
    msgpack::object map;
    try {
      map = UnpackMapInPlace(body, zone);  // body outlives the call it carries
    } catch (const FrameError& e) {
      return {{}, std::string(e.what())};
    }
    Outcome outcome = HandleCall(map);
    zone.clear();  // a large call's objects are not kept until the next one
    return outcome;
  }

  Outcome HandleCall(const msgpack::object& map) {
    const msgpack::object* id_obj = FindKey(map, "id");
    // Ids start at 1: a zero id is as malformed as a missing one.
    if (!id_obj || id_obj->type != msgpack::type::POSITIVE_INTEGER || id_obj->via.u64 == 0)
      return {{}, std::string("frame without a call id")};
    const std::uint64_t call_id = id_obj->via.u64;

    const msgpack::object* method_obj = FindKey(map, "method");
    if (!method_obj || method_obj->type != msgpack::type::STR)
      return Reply(call_error(call_id, "method", "Nome de método ausente na chamada."));
    const std::string method = text_of(*method_obj);

    const msgpack::object* args_obj = FindKey(map, "args");
    if (!args_obj || args_obj->type != msgpack::type::ARRAY)
      return Reply(call_error(call_id, "args", "Lista de argumentos ausente na chamada."));
    const msgpack::object* by_ref = FindKey(map, "byref");
    if (by_ref) {
      if (const std::optional<std::string> fault = ByRefFault(*by_ref, args_obj->via.array.size))
        return Reply(call_error(call_id, "args", "Lista \"byref\" inválida: " + *fault));
    }
    vcl::VariantArray args;
    args.reserve(args_obj->via.array.size);
    for (std::uint32_t i = 0; i < args_obj->via.array.size; ++i) {
      try {
        args.push_back(vcl::VariantFromObject(args_obj->via.array.ptr[i]));
      } catch (const vcl::EConvertError& e) {
        return Reply(call_error(call_id, "args",
                                "Argumento " + std::to_string(i + 1) + " inválido: " + e.what()));
      }
    }

    vcl::Variant result;
    // Timing and the method's name for the log only when the log takes them.
    const bool timed = spdlog::should_log(spdlog::level::debug);
    const auto begin = timed ? Clock::now() : Clock::time_point();
    try {
      result = session->Call(method, args);
    } catch (const CallError& e) {
      return Reply(call_error(call_id, e.code, e.what()));
    } catch (const std::exception& e) {
      spdlog::error("connection {}: {} failed: {}", id, for_log(method), e.what());
      return Reply(call_error(call_id, "internal", kInternal));
    } catch (...) {
      spdlog::error("connection {}: {} failed with an unknown exception", id, for_log(method));
      return Reply(call_error(call_id, "internal", kInternal));
    }
    if (timed) {
      spdlog::debug("connection {}: {} took {} ms", id, for_log(method),
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin)
                        .count());
    }

    // The reply is packed straight into its frame, behind room for the header: a large packet's
    // bytes are written once, and the buffer of the last reply is packed into again, so a small
    // call allocates nothing here.
    std::vector<char> frame = std::move(spare);
    frame.clear();
    frame.reserve(kFrameHeaderSize + kReplyOverhead + packed_size_hint(result));
    frame.resize(kFrameHeaderSize);
    try {
      vcl::VectorSink sink{&frame};
      msgpack::packer<vcl::VectorSink> pk(sink);
      pk.pack_map(3);
      pk.pack("id");
      pk.pack(call_id);
      pk.pack("result");
      vcl::PackVariant(pk, result);
      pk.pack("refs");
      if (by_ref) {
        pk.pack_array(by_ref->via.array.size);
        for (std::uint32_t k = 0; k < by_ref->via.array.size; ++k)
          vcl::PackVariant(pk, args[by_ref->via.array.ptr[k].via.u64]);
      } else {
        pk.pack_array(static_cast<std::uint32_t>(args.size()));
        for (const vcl::Variant& a : args) vcl::PackVariant(pk, a);
      }
    } catch (const std::exception& e) {
      spdlog::error("connection {}: cannot encode the reply to {}: {}", id, for_log(method),
                    e.what());
      return Reply(call_error(call_id, "internal", kInternal));
    }
    const std::size_t size = frame.size() - kFrameHeaderSize;
    if (size > server.settings.max_frame) {
      // The client would drop the connection on it; tell it instead.
      spdlog::error("connection {}: reply to {} has {} bytes, over the frame limit", id,
                    for_log(method), size);
      return Reply(call_error(call_id, "internal", kReplyTooLarge));
    }
    WriteFrameHeader(frame.data(), size);
    return {std::move(frame), std::nullopt};
  }

  // Why a "byref" marking cannot be used, or nullopt: it must list argument positions, counted
  // from 0, each below the count and each greater than the one before.
  static std::optional<std::string> ByRefFault(const msgpack::object& by_ref, std::uint32_t count) {
    if (by_ref.type != msgpack::type::ARRAY)
      return std::string("deveria ser uma lista de posições de argumentos.");
    for (std::uint32_t k = 0; k < by_ref.via.array.size; ++k) {
      const msgpack::object& index = by_ref.via.array.ptr[k];
      if (index.type != msgpack::type::POSITIVE_INTEGER)
        return "o item " + std::to_string(k + 1) + " não é uma posição de argumento.";
      if (index.via.u64 >= count)
        return "a posição " + std::to_string(index.via.u64) + " passa dos " +
               std::to_string(count) + " argumento(s) da chamada.";
      if (k > 0 && index.via.u64 <= by_ref.via.array.ptr[k - 1].via.u64)
        return std::string("as posições devem vir em ordem crescente, sem repetir.");
    }
    return std::nullopt;
  }

  Outcome Reply(const msgpack::sbuffer& buf) {
    std::vector<char> frame = std::move(spare);
    EncodeFrame(buf.data(), buf.size(), frame);
    return {std::move(frame), std::nullopt};
  }

  // ---- state ----------------------------------------------------------------

  Impl& server;
  std::unique_ptr<asio::io_context> io;  // declared first: outlives the socket and the timer
  Stream stream;
  asio::steady_timer idle_timer;
  FrameDecoder decoder;
  std::array<char, 64 * 1024> chunk{};
  std::vector<char> out;
  std::vector<char> spare;     // the last reply's buffer, for the next one
  msgpack::zone zone;          // where calls are unpacked
  const std::uint64_t id;
  const std::string peer;
  std::unique_ptr<Session> session;
  bool closed = false;
  bool write_in_place = false;  // the socket does not block: see Send
  bool big_reply = false;
};

// The socket moves from the listener's io_context to one of the connection's own.
void ServerTransport::Impl::HandOver(Waiting& w, std::unique_ptr<Session> session) {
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
  Register(conn);
  // Queued before anything Stop may post to it.
  asio::post(*conn->io, [conn] { conn->Start(); });
  Dispatch(std::move(conn));
}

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
    if (held_much) release_freed_memory();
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

void LimitRetainedMemory() {
#if defined(__GLIBC__)
  // Setting them also ends glibc's own adjustment, which raises both after each large block
  // freed until such blocks stay in the heaps.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
#endif
}

ServerTransport::ServerTransport(ServerSettings settings, SessionFactory& factory)
    : impl_(std::make_unique<Impl>(std::move(settings), factory)) {}

ServerTransport::~ServerTransport() { Stop(); }

void ServerTransport::Start() {
  Impl& s = *impl_;
  if (s.started) throw vcl::EInvalidOperation("server transport already started");
  asio::error_code ec;
  asio::ip::tcp::resolver resolver(s.io);
  const auto endpoints = resolver.resolve(s.settings.host, std::to_string(s.settings.port),
                                          asio::ip::tcp::resolver::passive, ec);
  if (ec || endpoints.empty())
    throw vcl::ESocketError("cannot resolve " + s.settings.host + ": " + ec.message());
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
  if (!ec) s.acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    asio::error_code ignored;
    s.acceptor.close(ignored);
    throw vcl::ESocketError("cannot listen on " + s.settings.host + ":" +
                            std::to_string(s.settings.port) + ": " + ec.message());
  }
  const auto local = s.acceptor.local_endpoint();
  s.port = local.port();
  s.host = local.address().to_string();
  s.started = true;

  const unsigned count = std::max(s.settings.threads, kMinThreads);
  s.keep = count;
  {
    std::lock_guard lock(s.pool_mutex);
    for (unsigned k = 0; k < count; ++k) s.Spawn();
  }
  for (unsigned k = 0; k < std::max(s.settings.login_threads, 1u); ++k)
    s.login_threads.emplace_back([&s] { s.LoginLoop(); });
  s.guard.emplace(s.io.get_executor());
  asio::post(s.io, [&s] { s.Accept(); });
  s.listener = std::thread([&s] {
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

void ServerTransport::Stop() {
  Impl& s = *impl_;
  if (!s.started || s.stopped) return;
  s.stopped = true;
  // Once the acceptor is closed no connection can be added; the ones still logging in are
  // closed, and every logged-in one is told to close on its thread, after the call it may be
  // running. The threads end when nothing is left to do.
  asio::post(s.io, [&s] {
    s.CloseAll();
    std::vector<std::shared_ptr<Impl::Connection>> all;
    {
      std::lock_guard lock(s.connections_mutex);
      for (const auto& [cid, weak] : s.connections)
        if (auto conn = weak.lock()) all.push_back(conn);
    }
    for (const auto& conn : all) conn->CloseLater("server stopping");
  });
  std::vector<Impl::LoginJob> unserved;
  {
    std::lock_guard lock(s.login_mutex);
    s.login_stopping = true;
    for (auto& [address, turns] : s.login_queue)
      for (auto& job : turns.jobs) unserved.push_back(std::move(job));
    s.login_queue.clear();
    s.queued_logins = 0;
    s.login_wake.notify_all();
  }
  // Their sockets belong to the listener's thread: they are closed there.
  asio::post(s.io, [u = std::move(unserved)]() mutable {
    for (auto& job : u) job.conn->Drop();
  });
  for (std::thread& t : s.login_threads) t.join();
  s.login_threads.clear();
  s.guard.reset();
  if (s.listener.joinable()) s.listener.join();
  s.StopPool();
  spdlog::info("stopped listening on {}:{}", s.host, s.port);
}

}  // namespace net
