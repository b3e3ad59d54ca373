#include "net/ServerTransport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <asio.hpp>
#include <spdlog/spdlog.h>

#include "net/Frame.h"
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

constexpr unsigned kMinThreads = 4;

using Packer = msgpack::packer<msgpack::sbuffer>;

void pack_error(Packer& pk, const std::string& code, const std::string& message) {
  pk.pack("error");
  pk.pack_map(2);
  pk.pack("code");
  pk.pack(code);
  pk.pack("message");
  pk.pack(message);
}

msgpack::sbuffer login_error(const std::string& message) {
  msgpack::sbuffer buf;
  Packer pk(buf);
  pk.pack_map(1);
  pack_error(pk, "login", message);
  return buf;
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

std::string text_of(const msgpack::object& o) { return std::string(o.via.str.ptr, o.via.str.size); }

// The answer to one frame.
struct Outcome {
  std::vector<char> reply;           // empty: nothing to send
  std::optional<std::string> close;  // set: close (after sending the reply, if any)
};

}  // namespace

struct ServerTransport::Impl {
  struct Connection;

  Impl(ServerSettings s, SessionFactory& f) : settings(std::move(s)), factory(f) {}

  void Accept();
  void Register(const std::shared_ptr<Connection>& conn);
  void Forget(std::uint64_t id);
  void Dispatch(std::shared_ptr<Connection> conn);
  void Spawn();
  void Work(std::uint64_t key);
  void StopPool();

  ServerSettings settings;
  SessionFactory& factory;
  // Only the acceptor lives here, run by the listener thread alone: Stop posts to it.
  asio::io_context io{1};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
  asio::ip::tcp::acceptor acceptor{io};
  asio::steady_timer accept_retry{io};
  std::thread listener;
  std::unique_ptr<asio::io_context> next_io;  // of the connection being accepted
  std::mutex connections_mutex;
  std::map<std::uint64_t, std::weak_ptr<Connection>> connections;
  std::uint64_t next_connection = 1;  // on the listener thread

  // The pool: a thread serves one connection from its first frame to its close, then waits for
  // the next. It starts with `keep` threads and grows while every thread is busy; threads beyond
  // `keep` end when their connection does.
  std::mutex pool_mutex;
  std::condition_variable pool_wake;
  std::deque<std::shared_ptr<Connection>> waiting;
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

// A connection has an io_context of its own, run by the one pool thread that serves it: the
// session is never entered twice at once, and the thread that waits for a frame is the one that
// answers it, with no hand-off between threads (each costs a wake-up and a context switch). A call
// blocks only its own thread; the other connections, and new ones, go on on theirs.
struct ServerTransport::Impl::Connection : std::enable_shared_from_this<Connection> {
  Connection(Impl& owner, std::unique_ptr<asio::io_context> context, asio::ip::tcp::socket s,
             std::uint64_t cid)
      : server(owner),
        io(std::move(context)),
        socket(std::move(s)),
        idle_timer(socket.get_executor()),
        decoder(owner.settings.max_frame),
        id(cid) {}

  void Start() {
    asio::error_code ec;
    const auto remote = socket.remote_endpoint(ec);
    peer = ec ? std::string("?") : remote.address().to_string() + ":" + std::to_string(remote.port());
    socket.set_option(asio::ip::tcp::no_delay(true), ec);
    socket.non_blocking(true, ec);
    write_in_place = !ec;
    spdlog::info("connection {} opened from {}", id, peer);
    ArmIdle();
    Pump();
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

  // On the connection's thread.
  // A fault is a client breaking the protocol: worth a warning, unlike an ordinary close.
  void Close(const std::string& reason, bool fault = false) {
    if (closed) return;
    closed = true;
    spdlog::log(fault ? spdlog::level::warn : spdlog::level::info, "connection {} closed: {}", id,
                reason);
    asio::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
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
    const int idle = server.settings.idle_timeout_s;
    const int hello = session ? 0 : server.settings.hello_timeout_s;
    const int limit = idle <= 0 ? hello : (hello <= 0 ? idle : std::min(idle, hello));
    if (limit <= 0) return;
    idle_timer.expires_after(std::chrono::seconds(limit));
    idle_timer.async_wait([self = shared_from_this(), limit, before_hello = !session](
                              const asio::error_code& ec) {
      if (ec || self->closed) return;
      self->Close(before_hello ? "no hello within " + std::to_string(limit) + " s"
                               : "no frame for " + std::to_string(limit) + " s",
                  before_hello);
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
      idle_timer.cancel();
      Outcome outcome;
      try {
        outcome = Handle(*body);
      } catch (const std::exception& e) {
        // Out of memory and the like: this connection cannot go on, the others can.
        Close(std::string("failure answering a frame: ") + e.what());
        return;
      }
      if (!Send(std::move(outcome))) return;
    }
    if (closed) return;
    socket.async_read_some(asio::buffer(chunk),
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
    const std::size_t sent = write_in_place ? socket.write_some(asio::buffer(out), ec) : 0;
    if (ec && ec != asio::error::would_block && ec != asio::error::try_again) {
      Close("write failed: " + ec.message());
      return false;
    }
    if (!ec && sent == out.size()) return Sent(outcome.close);
    asio::async_write(socket, asio::buffer(out) + sent,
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
    if (close) {
      Close(*close);
      return false;
    }
    ArmIdle();
    return true;
  }

  // ---- one frame ----------------------------------------------------------

  Outcome Handle(const std::vector<char>& body) {
    msgpack::object_handle handle;
    try {
      handle = UnpackMapInPlace(body);  // body outlives the call it carries
    } catch (const FrameError& e) {
      return {{}, std::string(e.what())};
    }
    return session ? HandleCall(handle.get()) : HandleHello(handle.get());
  }

  Outcome HandleHello(const msgpack::object& map) {
    const msgpack::object* hello = FindKey(map, "hello");
    if (!hello) return {EncodeFrame(login_error(kHelloExpected)), "first frame is not a hello"};
    if (hello->type != msgpack::type::POSITIVE_INTEGER || hello->via.u64 != 1)
      return {EncodeFrame(login_error(kVersion)), "unsupported hello version"};
    const msgpack::object* server_name = FindKey(map, "server");
    const msgpack::object* op = FindKey(map, "operator");
    const msgpack::object* password = FindKey(map, "password");
    for (const msgpack::object* o : {server_name, op, password})
      if (!o || o->type != msgpack::type::STR)
        return {EncodeFrame(login_error(kLoginRefused)), "login refused: incomplete hello"};
    try {
      session = server.factory.Open(text_of(*server_name), text_of(*op), text_of(*password));
    } catch (const CallError& e) {
      return {EncodeFrame(login_error(e.what())), "login refused"};
    } catch (const std::exception& e) {
      spdlog::error("connection {}: opening the session failed: {}", id, e.what());
      return {EncodeFrame(login_error(kInternal)), "login failed"};
    } catch (...) {
      spdlog::error("connection {}: opening the session failed with an unknown exception", id);
      return {EncodeFrame(login_error(kInternal)), "login failed"};
    }
    if (!session) return {EncodeFrame(login_error(kLoginRefused)), "login refused"};
    spdlog::info("connection {}: login accepted", id);
    msgpack::sbuffer buf;
    Packer pk(buf);
    pk.pack_map(1);
    pk.pack("ok");
    pk.pack(true);
    return {EncodeFrame(buf), std::nullopt};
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
    const auto begin = std::chrono::steady_clock::now();
    try {
      result = session->Call(method, args);
    } catch (const CallError& e) {
      return Reply(call_error(call_id, e.code, e.what()));
    } catch (const std::exception& e) {
      spdlog::error("connection {}: {} failed: {}", id, method, e.what());
      return Reply(call_error(call_id, "internal", kInternal));
    } catch (...) {
      spdlog::error("connection {}: {} failed with an unknown exception", id, method);
      return Reply(call_error(call_id, "internal", kInternal));
    }
    spdlog::debug("connection {}: {} took {} ms", id, method,
                  std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - begin)
                      .count());

    msgpack::sbuffer buf;
    try {
      Packer pk(buf);
      pk.pack_map(3);
      pk.pack("id");
      pk.pack(call_id);
      pk.pack("result");
      vcl::PackVariant(pk, result);
      pk.pack("refs");
      pk.pack_array(static_cast<std::uint32_t>(args.size()));
      for (const vcl::Variant& a : args) vcl::PackVariant(pk, a);
    } catch (const std::exception& e) {
      spdlog::error("connection {}: cannot encode the reply to {}: {}", id, method, e.what());
      return Reply(call_error(call_id, "internal", kInternal));
    }
    if (buf.size() > server.settings.max_frame) {
      // The client would drop the connection on it; tell it instead.
      spdlog::error("connection {}: reply to {} has {} bytes, over the frame limit", id, method,
                    buf.size());
      return Reply(call_error(call_id, "internal", kReplyTooLarge));
    }
    return Reply(buf);
  }

  static Outcome Reply(const msgpack::sbuffer& buf) { return {EncodeFrame(buf), std::nullopt}; }

  // ---- state --------------------------------------------------------------

  Impl& server;
  std::unique_ptr<asio::io_context> io;  // declared first: outlives the socket and the timer
  asio::ip::tcp::socket socket;
  asio::steady_timer idle_timer;
  FrameDecoder decoder;
  std::array<char, 64 * 1024> chunk{};
  std::vector<char> out;
  const std::uint64_t id;
  std::string peer;
  std::unique_ptr<Session> session;  // set by the hello
  bool closed = false;
  bool write_in_place = false;  // the socket does not block: see Send
};

void ServerTransport::Impl::Register(const std::shared_ptr<Connection>& conn) {
  std::lock_guard lock(connections_mutex);
  connections[conn->id] = conn;
}

void ServerTransport::Impl::Forget(std::uint64_t id) {
  std::lock_guard lock(connections_mutex);
  connections.erase(id);
}

void ServerTransport::Impl::Accept() {
  // The socket is accepted straight into the io_context of the connection it becomes.
  if (!next_io) next_io = std::make_unique<asio::io_context>(1);
  acceptor.async_accept(*next_io, [this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
    if (ec) {
      // Out of descriptors and the like: wait a little rather than spin.
      spdlog::warn("accept failed: {}", ec.message());
      accept_retry.expires_after(std::chrono::milliseconds(100));
      accept_retry.async_wait([this](const asio::error_code& wec) {
        if (!wec) Accept();
      });
      return;
    }
    bool full = false;
    {
      std::lock_guard lock(connections_mutex);
      full = connections.size() >= settings.max_connections;
    }
    if (full) {
      asio::error_code ignored;
      socket.close(ignored);
      spdlog::warn("connection refused: {} connections are already open", settings.max_connections);
      Accept();
      return;
    }
    auto conn = std::make_shared<Connection>(*this, std::move(next_io), std::move(socket),
                                             next_connection++);
    Register(conn);
    // Queued before anything Stop may post to it.
    asio::post(*conn->io, [conn] { conn->Start(); });
    Dispatch(std::move(conn));
    Accept();
  });
}

void ServerTransport::Impl::Dispatch(std::shared_ptr<Connection> conn) {
  std::vector<std::thread> ended;
  {
    std::lock_guard lock(pool_mutex);
    waiting.push_back(std::move(conn));
    if (idle >= waiting.size()) {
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
    pool_wake.wait(lock, [this] { return !waiting.empty() || pool_stopping; });
    --idle;
    if (waiting.empty()) return;  // stopping, and every connection served
    std::shared_ptr<Connection> conn = std::move(waiting.front());
    waiting.pop_front();
    lock.unlock();
    conn->Serve();
    conn.reset();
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
  spdlog::info("listening on {}:{} with {} threads", s.host, s.port, count);
}

unsigned short ServerTransport::Port() const { return impl_->port; }
std::string ServerTransport::Host() const { return impl_->host; }

void ServerTransport::Stop() {
  Impl& s = *impl_;
  if (!s.started || s.stopped) return;
  s.stopped = true;
  // Once the acceptor is closed no connection can be added; every one left is told to close on
  // its thread, after the call it may be running. The threads end when nothing is left to do.
  asio::post(s.io, [&s] {
    asio::error_code ignored;
    s.acceptor.close(ignored);
    s.accept_retry.cancel();
    std::vector<std::shared_ptr<Impl::Connection>> all;
    {
      std::lock_guard lock(s.connections_mutex);
      for (const auto& [cid, weak] : s.connections)
        if (auto conn = weak.lock()) all.push_back(conn);
    }
    for (const auto& conn : all) conn->CloseLater("server stopping");
  });
  s.guard.reset();
  if (s.listener.joinable()) s.listener.join();
  s.StopPool();
  spdlog::info("stopped listening on {}:{}", s.host, s.port);
}

}  // namespace net
