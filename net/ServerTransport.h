#pragma once
// The application server's side of the wire: accepts connections, checks the hello, serves calls.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Variant.h"

namespace net {

// A call refused with a reply error; code is "method", "args", "internal", "limit" or "busy".
struct CallError : vcl::EServerError {
  std::string code;
  CallError(std::string code, std::string message);
};

// One remote data module instance per connection. Calls of one connection never overlap.
class Session {
 public:
  virtual ~Session() = default;
  // args are updated in place; after the call the ones the call marks in "byref" are sent back
  // as "refs" (every one when it marks none, docs/protocol.md).
  // Throw CallError for a reply error; any other exception is answered as "internal".
  virtual vcl::Variant Call(const std::string& method, vcl::VariantArray& args) = 0;
};

// What a hello offers to log in with (docs/protocol.md, "Hello").
struct Credentials {
  std::string server;
  std::string op;
  std::string secret;          // the password, or the ticket when by_ticket
  bool by_ticket = false;      // a hello with "ticket" in place of "password"
  bool wants_ticket = false;   // a password hello asking for a ticket ("issue_ticket")
};

// A login's outcome as Admit gives it: a session (null: refused) and the ticket issued, if any.
struct Admission {
  std::unique_ptr<Session> session;
  std::string ticket;
};

class SessionFactory {
 public:
  virtual ~SessionFactory() = default;
  // The transport's way in: Open for a password, no tickets issued and every ticket refused as a
  // wrong password would be, unless a factory that knows tickets says otherwise. Throws as Open.
  virtual Admission Admit(const Credentials& credentials);
  // nullptr refuses the login (unknown server name, operator or password) with the one message
  // that does not tell which; a CallError refuses it with its own message (a blocked operator);
  // any other exception is a failure of the server (out of memory, database), answered as such.
  // Runs on one of the transport's login threads, a few at once (ServerSettings::login_threads).
  virtual std::unique_ptr<Session> Open(const std::string& server, const std::string& op,
                                        const std::string& password) = 0;
};

// Refused logins are answered late once an address or an operator name has failed a few times,
// so that guessing passwords gets slow while the one who mistyped once is not kept waiting.
struct LoginDelays {
  unsigned free_failures = 3;  // failures answered at once, per address and per operator name
  int first_delay_ms = 500;    // the next failure waits this long, each further one twice as long
  int max_delay_ms = 8000;
  int forget_after_s = 600;  // an address or a name that has not failed for this long starts afresh
};

struct ServerSettings {
  std::string host = "127.0.0.1";
  unsigned short port = 0;  // 0 picks a free port; Port() tells which
  std::size_t max_frame = 256u << 20;
  // Until its hello is accepted a connection may send only a frame this small.
  std::size_t hello_max_frame = 4096;
  // Pool threads kept ready (at least 4 are started). A logged-in connection holds one thread
  // until its close, so a slow call holds back no other connection; while every thread is busy,
  // more start for new logins, and those extra ones end with their connection.
  unsigned threads = 4;
  int idle_timeout_s = 0;  // 0: an idle connection is never closed
  // Before its hello a connection holds no thread, only a socket and a few KiB; it must send
  // the hello within this time (0: no limit).
  int hello_timeout_s = 5;
  // Logged-in connections served at once; a login beyond it is answered "busy".
  std::size_t max_connections = 256;
  // Connections that have not logged in yet, in all and from one peer address. A connection
  // beyond either limit makes room by closing ("busy") the oldest connection still sending its
  // hello, from its own address or, for the total, from the address with most of them; where
  // none is, it is answered "busy" itself.
  std::size_t max_waiting = 256;
  std::size_t max_waiting_per_address = 32;
  // The memory that calls may hold while they are read and run: a call counts twice its frame
  // (the bytes and the arguments decoded from them), a frame of 256 KiB or less not at all. A
  // call over one connection's share is refused at once ("limit"); one that does not fit in what
  // all connections hold waits, its frame unread, until room is made, for call_memory_wait_s at
  // most (0: no limit), and is then refused ("busy"). Both refusals are error replies; the
  // connection goes on.
  std::size_t max_call_memory = 1u << 30;
  std::size_t max_call_memory_per_connection = 512u << 20;
  int call_memory_wait_s = 30;
  // Passwords checked at once (each check takes tens of MiB); the waiting hellos take turns by
  // peer address, so one address flooding the server delays the others by a check at most.
  unsigned login_threads = 4;
  LoginDelays login_delays;
  // TLS: the server's certificate chain and private key (PEM files). Both or neither; without
  // them the server listens only on a loopback address, in the clear.
  std::string tls_certificate_file;
  std::string tls_key_file;
};

// Allocator settings for a server process, called once at its start before other threads:
// blocks of 4 MiB and more (large frames and their copies) are mapped on their own and given back
// when freed, and free memory at the top of a heap is given back beyond 4 MiB, so a few large
// frames do not leave their memory with the process for good.
void LimitRetainedMemory();

class ServerTransport {
 public:
  ServerTransport(ServerSettings settings, SessionFactory& factory);
  ~ServerTransport();  // stops
  ServerTransport(const ServerTransport&) = delete;
  ServerTransport& operator=(const ServerTransport&) = delete;

  // Binds and listens, then serves on its own threads. ESocketError when it cannot, when the
  // certificate or key cannot be used, or when the address is not a loopback one and no
  // certificate was given.
  void Start();
  unsigned short Port() const;  // the bound port (for port 0)
  std::string Host() const;
  bool Tls() const;
  // Closes every connection and waits for running calls to end.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
