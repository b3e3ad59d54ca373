#pragma once
// The application server's side of the wire: accepts connections, checks the hello, serves calls.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Variant.h"

namespace net {

// A call refused with a reply error; code is "method", "args" or "internal".
struct CallError : vcl::EServerError {
  std::string code;
  CallError(std::string code, std::string message);
};

// One remote data module instance per connection. Calls of one connection never overlap.
class Session {
 public:
  virtual ~Session() = default;
  // args are updated in place; after the call they are sent back as "refs".
  // Throw CallError for a reply error; any other exception is answered as "internal".
  virtual vcl::Variant Call(const std::string& method, vcl::VariantArray& args) = 0;
};

class SessionFactory {
 public:
  virtual ~SessionFactory() = default;
  // nullptr refuses the login (unknown server name, operator or password) with the one message
  // that does not tell which; a CallError refuses it with its own message (a blocked operator).
  // Runs on a pool thread and may be called from several at once.
  virtual std::unique_ptr<Session> Open(const std::string& server, const std::string& op,
                                        const std::string& password) = 0;
};

struct ServerSettings {
  std::string host = "127.0.0.1";
  unsigned short port = 0;  // 0 picks a free port; Port() tells which
  std::size_t max_frame = 64u << 20;
  // Pool threads kept ready (at least 4 are started). A connection holds one
  // thread from its hello to its close, so a slow call holds back no other
  // connection; while every thread is busy, more start for new connections, and
  // those extra ones end with their connection.
  unsigned threads = 4;
  int idle_timeout_s = 0;  // 0: an idle connection is never closed
  // A connection must complete its hello within this time (0: no limit), so that one that never
  // logs in does not keep its thread and its place.
  int hello_timeout_s = 30;
  // Connections served at once; one more is closed as soon as it is accepted, so that peers that
  // never log in cannot take a thread each without end.
  std::size_t max_connections = 256;
};

class ServerTransport {
 public:
  ServerTransport(ServerSettings settings, SessionFactory& factory);
  ~ServerTransport();  // stops
  ServerTransport(const ServerTransport&) = delete;
  ServerTransport& operator=(const ServerTransport&) = delete;

  // Binds and listens (ESocketError on failure), then serves on its own threads.
  void Start();
  unsigned short Port() const;  // the bound port (for port 0)
  std::string Host() const;
  // Closes every connection and waits for running calls to end.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
