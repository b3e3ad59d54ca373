#pragma once
// Inside the server transport: its state, a connection before and after its login, and the
// steps of one call. Each concern has a file of its own; this header says which holds what.
// Not for use outside net/ (and the transport's tests).

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <msgpack.hpp>

#include "net/CallMemory.h"
#include "net/FailedLogins.h"
#include "net/Frame.h"
#include "net/RepeatLimiter.h"
#include "net/ServerTransport.h"
#include "net/Stream.h"
#include "net/Tls.h"
#include "platform/Variant.h"

namespace net {

using Clock = std::chrono::steady_clock;

inline const char* const kLoginRefused = "Operador ou senha inválidos.";
inline const char* const kInternal = "Erro interno no servidor de aplicação.";
inline const char* const kBusy = "Servidor ocupado. Tente novamente em instantes.";

inline constexpr unsigned kMinThreads = 4;
// A refused connection is closed gracefully: our side first, then we read what the client still
// sends (its hello) until it closes too, so that the refusal is not lost to a reset.
inline constexpr auto kLingerTime = std::chrono::seconds(2);

// ---- ServerTransport.cpp: what the parts share, starting and stopping ----------------------

// The answers before a login: an error ("login", "busy", "internal") or the accepted hello.
std::vector<char> HelloError(const std::string& code, const std::string& message);
// With the ticket issued to the client, when one was.
std::vector<char> HelloOk(const std::string& ticket = {});
// The body of a call's reply error.
msgpack::sbuffer ErrorReply(std::uint64_t id, const std::string& code, const std::string& message);
std::string TextOf(const msgpack::object& o);
// A name from a hello, for the log: short and free of control characters, so that it cannot
// fake log lines.
std::string ForLog(const std::string& text);
void ReleaseFreedMemory();

// ---- ServerCalls.cpp: one call, decoded, invoked and its reply packed ----------------------

// A call as its frame gives it.
struct DecodedCall {
  std::uint64_t id = 0;
  std::string method;
  vcl::VariantArray args;
  const msgpack::object* by_ref = nullptr;  // into the frame's objects; null: every argument goes back
};

// The call's id; nullopt when it has none (or 0), which ends the connection: nothing can answer it.
std::optional<std::uint64_t> CallId(const msgpack::object& map);
// The method, the arguments and their "byref" marking; a CallError ("method" or "args") when
// they cannot make a call.
DecodedCall DecodeCall(std::uint64_t id, const msgpack::object& map);
// Runs the call, its arguments updated in place. The session's CallError passes; any other
// failure is logged, as of `connection`, and becomes the "internal" one.
vcl::Variant InvokeCall(Session& session, DecodedCall& call, std::uint64_t connection);
// Packs the reply with its header into `frame`, whose buffer is used again; a CallError
// "internal" when it cannot be encoded or would be over `max_frame`.
void PackReply(const DecodedCall& call, const vcl::Variant& result, std::size_t max_frame,
               std::uint64_t connection, std::vector<char>& frame);

// The answer to one frame.
struct Outcome {
  std::vector<char> reply;           // empty: nothing to send
  std::optional<std::string> close;  // set: close (after sending the reply, if any)
};

struct ServerTransport::Impl {
  struct Waiting;
  struct Lingering;
  struct Connection;

  // A hello waiting for a login thread.
  struct LoginJob {
    std::shared_ptr<Waiting> conn;
    std::string server, op, password;  // password: the ticket when by_ticket
    bool by_ticket = false;
    bool wants_ticket = false;
  };
  struct LoginResult {
    enum class Kind { Accepted, Refused, Busy, Failed } kind = Kind::Refused;
    std::unique_ptr<Session> session;
    std::string ticket;   // issued with an accepted login
    std::string message;  // for the client
    std::string detail;   // for the log (Failed)
  };

  Impl(ServerSettings s, SessionFactory& f)
      : settings(std::move(s)),
        factory(f),
        limiter(io),
        failures(settings.login_delays),
        call_memory(settings.max_call_memory) {}

  // ---- ServerAdmission.cpp, on the listener's thread ----
  void Accept();
  void Admit(asio::ip::tcp::socket socket);
  void Refuse(Stream stream, const std::string& peer, const std::string& why);
  // Closes the oldest connection still sending its hello, from `address` if given; false when
  // there is none.
  bool MakeRoom(const std::optional<std::string>& address = std::nullopt);
  void ForgetWaiting(Waiting& w);  // it no longer counts against the limits
  void CloseAll();

  // ---- ServerLingering.cpp, on the listener's thread ----
  // Sends the last frame, if any, then closes gracefully.
  void Linger(Stream stream, std::vector<char> last = {});

  // ---- ServerLogins.cpp: the queue on the listener's thread, the checks on the login threads ----
  void StartLogins();
  void QueueLogin(LoginJob job);
  void FinishLogin(LoginJob job, LoginResult result);
  void LoginLoop();
  LoginResult RunLogin(const LoginJob& job);
  std::optional<LoginJob> NextJob();  // with login_mutex held
  // The queued hellos are dropped and the login threads joined.
  void StopLogins();

  // ---- ServerConnection.cpp ----
  void HandOver(Waiting& w, std::unique_ptr<Session> session, std::string ticket = {});

  // ---- ServerPool.cpp: the places of logged-in connections and the threads serving them ----
  bool ReserveSlot();
  void ReleaseSlot();
  void Register(const std::shared_ptr<Connection>& conn);
  void Forget(std::uint64_t id);
  void CloseLoggedIn();  // each on its own thread, after the call it may be running
  void StartPool(unsigned count);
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
  CallMemory call_memory;  // outlives every connection: they give their parts back as they end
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
  std::mutex trim_mutex;  // around ReleaseFreedMemory

  bool started = false;
  bool stopped = false;
  unsigned short port = 0;
  std::string host;
};

// ServerHello.cpp. A connection that has not logged in: a socket, a timer and a few KiB on the
// listener's thread.
struct ServerTransport::Impl::Waiting : std::enable_shared_from_this<Waiting> {
  enum class Stage { Hello, Login, Answer, Done };

  Waiting(Impl& owner, Stream s, std::uint64_t cid, std::string addr, std::string from);

  void Start();
  void Read();
  void OnHello(const std::vector<char>& body);
  // A peer breaking the framing before its hello: closed without a word.
  void Fault(const std::string& reason);
  // Sends the frame, then closes gracefully; the connection no longer counts as waiting.
  void Answer(std::vector<char> frame, const std::string& reason);
  // Holds the answer back for a while (a refused login), the place kept meanwhile.
  void AnswerLater(std::vector<char> frame, const std::string& reason, Clock::duration delay);
  void Drop();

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

// ServerLingering.cpp. A connection being closed gracefully after its last frame: the frame is
// sent (a busy answer under TLS waits for the handshake), our side is shut, and whatever the
// client still sends is read and dropped until it closes too or the time is up.
struct ServerTransport::Impl::Lingering : std::enable_shared_from_this<Lingering> {
  Lingering(Impl& owner, Stream s, std::uint64_t k, std::vector<char> frame);

  void Start();
  void ShutAndDrain();
  void Drain();
  void Finish();

  Impl& server;
  Stream stream;
  asio::steady_timer timer;
  const std::uint64_t key;
  std::vector<char> last;
  std::array<char, 512> sink{};
  bool done = false;
};

// ServerConnection.cpp. A logged-in connection has an io_context of its own, run by the one pool
// thread that serves it: the session is never entered twice at once, and the thread that waits
// for a frame is the one that answers it, with no hand-off between threads (each costs a wake-up
// and a context switch). A call blocks only its own thread; the other connections, and new ones,
// go on.
struct ServerTransport::Impl::Connection : std::enable_shared_from_this<Connection> {
  Connection(Impl& owner, std::unique_ptr<asio::io_context> context, Stream s, std::uint64_t cid,
             std::string from, FrameDecoder bytes, std::unique_ptr<Session> logged_in);

  // The hello's answer, then the calls that may already have arrived behind it.
  void Start();
  // Runs the connection to its end on the calling thread.
  void Serve();
  // It held enough memory that freed memory should go back to the system.
  bool HeldMuch() const;
  // On the connection's thread.
  // A fault is a client breaking the protocol: worth a warning, unlike an ordinary close.
  void Close(const std::string& reason, bool fault = false);
  // From another thread. The handler holds no strong reference: if the connection has ended
  // meanwhile it is never run, and must not keep the connection and its io_context alive.
  void CloseLater(std::string reason);
  void ArmIdle();
  // Answers the complete frames already read, then reads more.
  void Pump();
  // True when the reply left at once and the next frame may be answered; otherwise the
  // connection is closed or the rest of the reply is on its way.
  bool Send(Outcome outcome);
  bool Sent(const std::optional<std::string>& close);
  // A large body is let go once its arguments are decoded, before the method runs.
  Outcome Handle(std::vector<char>& body);
  Outcome HandleCall(const msgpack::object& map, std::vector<char>& body);
  Outcome Reply(const msgpack::sbuffer& buf);
  // Bytes read into chunk: those of a frame being dropped go past the decoder.
  void Received(std::size_t n);

  // ServerCallMemory.cpp: the memory a call holds while it is read and run.
  // True when the frame begun, if any, may be read; false while it waits for room or is being
  // dropped (its refusal then comes once it has passed).
  bool AdmitFrame();
  void Granted(std::size_t bytes);
  void WaitedTooLong();
  void GiveBackMemory();
  // Drops the frame begun as it arrives, then answers it with this error.
  void Refuse(std::string code, std::string message);
  std::optional<Outcome> RefusalOnceDropped();

  // A frame refused before it was read: what is left of it to drop and the answer it gets.
  struct Dropping {
    std::size_t left = 0;
    CallIdScanner scanner;
    std::string code, message;
  };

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
  std::string ticket;  // sent with the hello's answer, then forgotten
  bool closed = false;
  bool write_in_place = false;  // the socket does not block: see Send
  bool big_reply = false;
  std::size_t memory_held = 0;    // taken from the server's call memory for the frame begun
  std::size_t memory_wanted = 0;  // waited for: nothing is read meanwhile
  asio::steady_timer memory_timer;
  std::optional<Dropping> dropping;
};

}  // namespace net
