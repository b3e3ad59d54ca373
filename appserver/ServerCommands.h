#pragma once
// What each command of ped-appserver does: create the demo database, add an operator, serve.

#include <cstddef>
#include <optional>
#include <string>

#include "appserver/Database.h"
#include "appserver/TlsFiles.h"
#include "session/SessionFile.h"

namespace appserver {

struct Listen {
  std::string host = "127.0.0.1";
  unsigned short port = session::kDefaultPort;
};

struct ServeOptions {
  Listen listen;
  TlsFiles tls;
  unsigned threads = 4;
  std::size_t max_frame_mib = 256;
  std::size_t max_call_memory_mib = 1024;
  std::size_t max_call_memory_per_connection_mib = 512;
  std::optional<std::size_t> max_connections;  // unset: the default, within the machine's means
  std::size_t max_waiting = 256;
  std::size_t max_waiting_per_address = 32;
  int hello_timeout_s = 5;
  unsigned login_threads = 4;
};

// Where --init-demo writes the session without --session-out: beside an SQLite database, else
// in the working folder.
std::string DefaultSessionPath(const DbUrl& db);

// Creates the demo database (which must be empty), its operator with a generated password and,
// when `tls` names them, a self-signed pair; writes the session file that logs in to it.
void CreateDemo(const DbUrl& db, std::size_t products, const std::string& session_out,
                const Listen& listen, const TlsFiles& tls);

// Adds the operator, or changes its password, reading the password from standard input.
void AddOperator(const DbUrl& db, const std::string& code);

// Lets the operator undo other operators' price runs ("yes") or only its own ("no"); an unknown
// operator or another answer is refused.
void SetOperatorMayUndo(const DbUrl& db, const std::string& code, const std::string& answer);

// Serves the database until SIGINT or SIGTERM; prints the address listened on to standard
// output once it listens.
void Serve(const DbUrl& db, const ServeOptions& options);

}  // namespace appserver
