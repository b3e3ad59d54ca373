/*
 * Runs the server program's commands: building a demo database, saving operators, setting their
 * undo right and serving until a signal arrives. Each command checks its arguments and the state
 * of the database before it changes anything. Those that write operators open the database, apply
 * the schema and only then save. Serve sets limits and signal handling first, starts the
 * transport, and then does nothing on its own thread but wait for the signal that stops it.
 */
#include "appserver/ServerCommands.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <soci/soci.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>

#include "appserver/AppSessionFactory.h"
#include "appserver/DemoData.h"
#include "appserver/MachineCapacity.h"
#include "appserver/Operators.h"
#include "appserver/PasswordPrompt.h"
#include "net/ServerTransport.h"
#include "platform/Exceptions.h"

namespace appserver {

namespace {

// The database as messages and the log name it: never with a password.
std::string shown(const DbUrl& db) {
  return db.engine == Engine::Sqlite ? db.location : PublicUrl(db);
}

// Serving or adding an operator never creates a database: a mistyped path would otherwise be
// served as an empty one.
void require_database(const DbUrl& db) {
  if (!HasSchema(db)) {
    throw vcl::EDatabaseError("O banco " + shown(db) +
                              " não existe; crie-o com --init-demo ou informe outro em --db.");
  }
}

// Any permission bit for group or others triggers the warning: mode 0640 & 077 leaves 040 and
// warns, 0600 leaves 0 and does not. It is advice only, so a path that cannot be examined is
// passed over in silence and serving goes on.
void warn_if_readable_by_others(const std::string& path, const char* what, const char* holding) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    spdlog::warn("{} {} can be read by other users (mode {:o}) and holds {}", what, path,
                 st.st_mode & 0777, holding);
  }
}

}  // namespace

// For SQLite, /srv/ped/demo.db gives /srv/ped/session.ini; a bare demo.db has an empty parent
// path, which gives plain session.ini in the working folder.
std::string DefaultSessionPath(const DbUrl& db) {
  return db.engine == Engine::Sqlite
             ? (std::filesystem::path(db.location).parent_path() / "session.ini").string()
             : "session.ini";
}

// The session file is written last, so a failure in an earlier step leaves no new file pointing at
// a database that was not finished.
void CreateDemo(const DbUrl& db, std::size_t products, const std::string& session_out,
                const Listen& listen, const TlsFiles& tls) {
  if (!DatabaseIsEmpty(db)) {
    throw vcl::EDatabaseError("O banco " + shown(db) +
                              " já existe; remova-o antes de criar o banco de demonstração.");
  }
  CheckTls(listen.host, tls);
  // Without TLS files the fingerprint stays empty and is stored that way in the session file.
  const std::string fingerprint = tls.Given() ? CreateDemoCertificate(tls, listen.host) : std::string();
  InitCrypto();
  auto sql = OpenDatabase(db);
  ApplySchema(*sql);
  FillDemoData(*sql, products);
  // The same generated password goes to SaveOperator and into the session file; the log line below
  // names the file, not the password.
  const std::string password = GeneratePassword();
  SaveOperator(*sql, "ADMIN", "Administrador", password);

  session::SessionFile file;
  file.host = listen.host;
  // Port 0 is no port a client can connect to, so the session file gets the default one instead.
  file.port = listen.port == 0 ? session::kDefaultPort : listen.port;
  file.operator_code = "ADMIN";
  file.password = password;
  file.branch = "0001";
  file.branch_name = "Matriz";
  file.fixed_branch = false;
  file.mask = kDemoMask;
  file.db_url = PublicUrl(db);
  file.tls_fingerprint = fingerprint;
  session::WriteSessionFile(session_out, file);
  spdlog::info("demo database {} created with {} products; session written to {}", shown(db),
               products, session_out);
}

void AddOperator(const DbUrl& db, const std::string& code) {
  require_database(db);
  InitCrypto();
  // Read before the database is opened, so no connection is held while someone types.
  const std::string password = ReadPassword("Senha de " + code + ": ", std::cin, STDIN_FILENO, std::cerr);
  auto sql = OpenDatabase(db);
  ApplySchema(*sql);
  // The code is passed twice because the command takes no separate name: it also fills the place
  // where CreateDemo gives "Administrador".
  SaveOperator(*sql, code, code, password);
  spdlog::info("operator '{}' saved", code);
}

void SetOperatorMayUndo(const DbUrl& db, const std::string& code, const std::string& answer) {
  // Checked before the database is touched; the comparison is exact, so "YES" is refused too.
  if (answer != "yes" && answer != "no") {
    throw vcl::Exception("--operator-may-undo " + code + " espera yes ou no, não \"" + answer + "\".");
  }
  require_database(db);
  auto sql = OpenDatabase(db);
  ApplySchema(*sql);
  SetMayUndoOthers(*sql, code, answer == "yes");
  spdlog::info("operator '{}' {} undo other operators' price runs", code,
               answer == "yes" ? "may" : "may not");
}

void Serve(const DbUrl& db, const ServeOptions& options) {
  CheckTls(options.listen.host, options.tls);
  require_database(db);
  RaiseOpenFilesLimit();
  const std::size_t max_connections =
      MaxConnections(CapacityOf(ReadMachineLimits(), options.max_waiting), options.max_connections);
  if (db.engine == Engine::Sqlite) warn_if_readable_by_others(db.location, "database", "password hashes");
  if (options.tls.Given()) warn_if_readable_by_others(options.tls.key, "TLS key", "the server's private key");
  // Blocked before any thread starts, so that every thread inherits the mask and only the
  // sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  net::LimitRetainedMemory();
  // Declared before the transport that uses it, so it is destroyed after the transport.
  AppSessionFactory factory(db);
  net::ServerSettings settings;
  settings.host = options.listen.host;
  settings.port = options.listen.port;
  settings.threads = options.threads;
  // The options count MiB and the settings bytes: 256 << 20 is 268435456.
  settings.max_frame = options.max_frame_mib << 20;
  settings.max_call_memory = options.max_call_memory_mib << 20;
  settings.max_call_memory_per_connection = options.max_call_memory_per_connection_mib << 20;
  settings.max_connections = max_connections;
  settings.max_waiting = options.max_waiting;
  settings.max_waiting_per_address = options.max_waiting_per_address;
  settings.hello_timeout_s = options.hello_timeout_s;
  settings.login_threads = options.login_threads;
  settings.tls_certificate_file = options.tls.certificate;
  settings.tls_key_file = options.tls.key;
  net::ServerTransport transport(settings, factory);
  transport.Start();
  // Printed after Start has returned, with the address taken from the transport rather than the
  // options. std::endl flushes, so a program reading this output through a pipe gets the line at
  // once.
  std::cout << "listening on " << transport.Host() << ":" << transport.Port() << std::endl;
  spdlog::info("serving {} on {}:{}, at most {} connections", shown(db), transport.Host(),
               transport.Port(), max_connections);

  int signal_number = 0;
  // A signal that arrived during startup is still pending because of the mask, and is taken here
  // immediately. Stop then runs as ordinary code on this thread, free of the limits on what a
  // signal handler may call.
  sigwait(&stop_signals, &signal_number);
  spdlog::info("signal {} received, stopping", signal_number);
  transport.Stop();
}

}  // namespace appserver
