// ped-appserver: serves the remote data modules over TCP, or prepares a database.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <soci/soci.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "net/ServerTransport.h"
#include "net/Tls.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"

namespace {

struct Listen {
  std::string host = "127.0.0.1";
  unsigned short port = session::kDefaultPort;
};

// The server's certificate and key: the files to serve with, or those --init-demo creates.
struct TlsFiles {
  std::string certificate;
  std::string key;
  bool Given() const { return !certificate.empty(); }
};

// The password crosses the network in the hello: off loopback only under TLS.
void check_tls(const Listen& listen, const TlsFiles& tls) {
  if (tls.certificate.empty() != tls.key.empty())
    throw vcl::EInvalidOperation("Informe --tls-cert e --tls-key juntos.");
  if (tls.Given() || net::IsLoopbackHost(listen.host).value_or(true)) return;
  throw vcl::EInvalidOperation("Escutar em " + listen.host +
                               " exige TLS, pois o endereço não é de loopback: informe o "
                               "certificado e a chave do servidor (--tls-cert e --tls-key).");
}

// A new self-signed pair for the names a client may reach this machine by; its fingerprint.
std::string create_demo_pair(const TlsFiles& tls, const Listen& listen) {
  for (const std::string& path : {tls.certificate, tls.key}) {
    if (std::filesystem::exists(path)) {
      throw vcl::EInvalidOperation("O arquivo " + path +
                                   " já existe; informe em --tls-cert e --tls-key arquivos novos.");
    }
  }
  std::vector<std::string> names = {"localhost", "127.0.0.1", "::1"};
  std::array<char, 256> host_name{};
  if (::gethostname(host_name.data(), host_name.size() - 1) == 0 && host_name[0] != '\0')
    names.emplace_back(host_name.data());
  const bool wildcard = listen.host == "0.0.0.0" || listen.host == "::";
  if (!wildcard && std::find(names.begin(), names.end(), listen.host) == names.end())
    names.push_back(listen.host);
  const std::string fingerprint = net::CreateSelfSignedCertificate(tls.certificate, tls.key, names);
  spdlog::info("self-signed certificate {} and key {} created (SHA-256 {})", tls.certificate,
               tls.key, fingerprint);
  return fingerprint;
}

// The database as messages and the log name it: never with a password.
std::string shown(const appserver::DbUrl& db) {
  return db.engine == appserver::Engine::Sqlite ? db.location : appserver::PublicUrl(db);
}

Listen parse_listen(const std::string& text) {
  Listen listen;
  const auto colon = text.rfind(':');
  const std::string host = colon == std::string::npos ? text : text.substr(0, colon);
  const std::string port = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (!host.empty()) listen.host = host;
  if (!port.empty()) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
      value = std::stoul(port, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != port.size() || value > 65535) {
      throw vcl::EConvertError("Porta inválida em --listen: " + port);
    }
    listen.port = static_cast<unsigned short>(value);
  }
  return listen;
}

// Reads one line from standard input without echo when it is a terminal.
std::string read_password(const std::string& prompt) {
  const bool tty = ::isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (tty) {
    std::cerr << prompt << std::flush;
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  std::getline(std::cin, line);
  if (tty) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::cerr << "\n";
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int create_demo(const appserver::DbUrl& db, std::size_t products, const std::string& session_out,
                const Listen& listen, const TlsFiles& tls) {
  if (!appserver::DatabaseIsEmpty(db)) {
    throw vcl::EDatabaseError("O banco " + shown(db) +
                              " já existe; remova-o antes de criar o banco de demonstração.");
  }
  check_tls(listen, tls);
  const std::string fingerprint = tls.Given() ? create_demo_pair(tls, listen) : std::string();
  appserver::InitCrypto();
  auto sql = appserver::OpenDatabase(db);
  appserver::ApplySchema(*sql);
  appserver::FillDemoData(*sql, products);
  const std::string password = appserver::GeneratePassword();
  appserver::SaveOperator(*sql, "ADMIN", "Administrador", password);

  session::SessionFile file;
  file.host = listen.host;
  file.port = listen.port == 0 ? session::kDefaultPort : listen.port;
  file.operator_code = "ADMIN";
  file.password = password;
  file.branch = "0001";
  file.branch_name = "Matriz";
  file.fixed_branch = false;
  file.mask = appserver::kDemoMask;
  file.db_url = appserver::PublicUrl(db);
  file.tls_fingerprint = fingerprint;
  session::WriteSessionFile(session_out, file);
  spdlog::info("demo database {} created with {} products; session written to {}", shown(db),
               products, session_out);
  return 0;
}

// Serving or adding an operator never creates a database: a mistyped path would otherwise be
// served as an empty one.
void require_database(const appserver::DbUrl& db) {
  if (!appserver::HasSchema(db)) {
    throw vcl::EDatabaseError("O banco " + shown(db) +
                              " não existe; crie-o com --init-demo ou informe outro em --db.");
  }
}

int save_operator_from_input(const appserver::DbUrl& db, const std::string& code) {
  require_database(db);
  appserver::InitCrypto();
  const std::string password = read_password("Senha de " + code + ": ");
  auto sql = appserver::OpenDatabase(db);
  appserver::ApplySchema(*sql);
  appserver::SaveOperator(*sql, code, code, password);
  spdlog::info("operator '{}' saved", code);
  return 0;
}

// How many logged-in connections this machine can serve at once, and what bounds it: each one
// holds a thread, about four file descriptors (its socket, the database file and its log, a
// share of the -shm file) and a few MiB (the database cache, buffers, the thread's stack).
struct Capacity {
  std::size_t connections = 0;
  std::string bound;  // Portuguese, for the message
};

std::optional<unsigned long long> read_number(const char* path) {
  std::ifstream in(path);
  unsigned long long value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

Capacity machine_capacity(std::size_t waiting) {
  constexpr std::size_t kFilesPerConnection = 4;
  constexpr std::size_t kFilesKept = 64 + 256;  // the server's own, graceful closes
  constexpr std::size_t kBytesPerConnection = 4u << 20;
  std::vector<std::pair<std::size_t, std::string>> bounds;

  // Servers raise their descriptor limit to the hard one; the default soft one is small.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    if (files.rlim_cur < files.rlim_max) {
      rlimit raised = files;
      raised.rlim_cur = files.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    if (files.rlim_cur != RLIM_INFINITY) {
      const std::size_t available = files.rlim_cur > kFilesKept + waiting
                                        ? files.rlim_cur - kFilesKept - waiting
                                        : 0;
      bounds.emplace_back(available / kFilesPerConnection, "limite de arquivos abertos");
    }
  }
  rlimit processes{};
  if (::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY) {
    // Shared with every other process of the user.
    bounds.emplace_back(processes.rlim_cur / 2, "limite de processos do usuário");
  }
  if (const auto threads_max = read_number("/proc/sys/kernel/threads-max"))
    bounds.emplace_back(*threads_max / 2, "limite de threads do sistema");
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && page_size > 0) {
    bounds.emplace_back(static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_size) /
                            kBytesPerConnection,
                        "memória da máquina");
  }
  Capacity capacity{std::numeric_limits<std::size_t>::max(), ""};
  for (const auto& [n, why] : bounds) {
    if (n < capacity.connections) capacity = {n, why};
  }
  return capacity;
}

struct ServeOptions {
  Listen listen;
  TlsFiles tls;
  unsigned threads = 4;
  std::size_t max_frame_mib = 64;
  std::optional<std::size_t> max_connections;  // unset: the default, within the machine's means
  std::size_t max_waiting = 256;
  std::size_t max_waiting_per_address = 32;
  int hello_timeout_s = 5;
  unsigned login_threads = 4;
};

void warn_if_readable_by_others(const std::string& path, const char* what, const char* holding) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0) {
    spdlog::warn("{} {} can be read by other users (mode {:o}) and holds {}", what, path,
                 st.st_mode & 0777, holding);
  }
}

int serve(const appserver::DbUrl& db, const ServeOptions& options) {
  check_tls(options.listen, options.tls);
  require_database(db);
  const Capacity capacity = machine_capacity(options.max_waiting);
  std::size_t max_connections = std::min<std::size_t>(256, capacity.connections);
  if (options.max_connections) {
    if (*options.max_connections > capacity.connections) {
      throw vcl::EInvalidOperation(
          "--max-connections " + std::to_string(*options.max_connections) +
          " excede o que esta máquina comporta: no máximo " + std::to_string(capacity.connections) +
          " conexões (" + capacity.bound + ").");
    }
    max_connections = *options.max_connections;
  } else if (max_connections < 256) {
    spdlog::warn("serving at most {} connections at once ({})", max_connections, capacity.bound);
  }
  if (max_connections == 0) {
    throw vcl::EInvalidOperation("Esta máquina não comporta nenhuma conexão (" + capacity.bound + ").");
  }
  if (db.engine == appserver::Engine::Sqlite)
    warn_if_readable_by_others(db.location, "database", "password hashes");
  if (options.tls.Given()) warn_if_readable_by_others(options.tls.key, "TLS key", "the server's private key");
  // Blocked before any thread starts, so that every thread inherits the mask and only the
  // sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  net::LimitRetainedMemory();
  appserver::AppSessionFactory factory(db);
  net::ServerSettings settings;
  settings.host = options.listen.host;
  settings.port = options.listen.port;
  settings.threads = options.threads;
  settings.max_frame = options.max_frame_mib << 20;
  settings.max_connections = max_connections;
  settings.max_waiting = options.max_waiting;
  settings.max_waiting_per_address = options.max_waiting_per_address;
  settings.hello_timeout_s = options.hello_timeout_s;
  settings.login_threads = options.login_threads;
  settings.tls_certificate_file = options.tls.certificate;
  settings.tls_key_file = options.tls.key;
  net::ServerTransport transport(settings, factory);
  transport.Start();
  std::cout << "listening on " << transport.Host() << ":" << transport.Port() << std::endl;
  spdlog::info("serving {} on {}:{}, at most {} connections", shown(db), transport.Host(),
               transport.Port(), max_connections);

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  spdlog::info("signal {} received, stopping", signal_number);
  transport.Stop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Servidor de aplicação do módulo de preços (PED05906)."};
  std::string db_url;
  std::string listen_text;
  bool init_demo = false;
  std::size_t products = 300;
  std::string session_out;
  std::string add_operator;
  std::string log_level = "info";
  ServeOptions serving;
  std::size_t max_connections = 0;
  app.add_option("--db", db_url,
                 "Banco de dados: caminho do arquivo, sqlite:CAMINHO, postgresql://... ou "
                 "postgresql:CHAVE=VALOR ...")
      ->required();
  app.add_option("--listen", listen_text,
                 "Endereço HOST:PORTA (padrão 127.0.0.1:" +
                     std::to_string(session::kDefaultPort) + "; porta 0 escolhe uma livre)");
  app.add_flag("--init-demo", init_demo,
               "Cria o banco de demonstração e o arquivo de sessão, e termina");
  app.add_option("--products", products, "Produtos do banco de demonstração (padrão 300)")
      ->check(CLI::Range(std::size_t{1}, appserver::kDemoMaxProducts));
  app.add_option("--session-out", session_out,
                 "Arquivo de sessão gerado por --init-demo (padrão: session.ini ao lado do banco)");
  app.add_option("--add-operator", add_operator,
                 "Cadastra o operador (ou troca sua senha), lendo a senha da entrada padrão, e termina");
  app.add_option("--log-level", log_level, "Nível de log: trace, debug, info, warn, error, critical, off")
      ->check(CLI::IsMember({"trace", "debug", "info", "warn", "warning", "error", "err", "critical", "off"}));
  app.add_option("--threads", serving.threads, "Threads de atendimento mantidas prontas (padrão 4)")
      ->check(CLI::Range(1u, 256u));
  app.add_option("--max-frame", serving.max_frame_mib,
                 "Tamanho máximo de um quadro, em MiB; um quadro maior encerra a conexão (padrão 64)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
  auto* max_connections_option = app.add_option(
      "--max-connections", max_connections,
      "Conexões identificadas atendidas ao mesmo tempo, cada uma com sua thread; uma a mais ouve "
      "que o servidor está ocupado (padrão 256, ou o que a máquina comportar)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
  app.add_option("--max-waiting", serving.max_waiting,
                 "Conexões ainda sem identificação do operador, no total (padrão 256)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{4096}));
  app.add_option("--max-waiting-per-address", serving.max_waiting_per_address,
                 "Conexões ainda sem identificação vindas de um mesmo endereço (padrão 32)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{4096}));
  app.add_option("--hello-timeout", serving.hello_timeout_s,
                 "Segundos para a conexão se identificar (padrão 5)")
      ->check(CLI::Range(1, 300));
  app.add_option("--login-threads", serving.login_threads,
                 "Senhas verificadas ao mesmo tempo (padrão 4; cada verificação usa 64 MiB)")
      ->check(CLI::Range(1u, 64u));
  app.add_option("--tls-cert", serving.tls.certificate,
                 "Certificado do servidor (PEM), para TLS; obrigatório fora do loopback. Com "
                 "--init-demo, o certificado autoassinado a criar");
  app.add_option("--tls-key", serving.tls.key,
                 "Chave privada do certificado (PEM sem senha). Com --init-demo, a chave a criar "
                 "(modo 0600)");
  CLI11_PARSE(app, argc, argv);
  if (max_connections_option->count() > 0) serving.max_connections = max_connections;

  auto logger = spdlog::stderr_color_mt("ped-appserver");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(log_level == "warning" ? "warn" : log_level));

  try {
    const appserver::DbUrl db = appserver::ParseDbUrl(db_url);
    const Listen listen = listen_text.empty() ? Listen{} : parse_listen(listen_text);
    if (init_demo) {
      if (session_out.empty()) {
        session_out = db.engine == appserver::Engine::Sqlite
                          ? (std::filesystem::path(db.location).parent_path() / "session.ini").string()
                          : "session.ini";
      }
      return create_demo(db, products, session_out, listen, serving.tls);
    }
    if (!add_operator.empty()) return save_operator_from_input(db, add_operator);
    serving.listen = listen;
    return serve(db, serving);
  } catch (const std::exception& e) {
    std::cerr << "ped-appserver: " << e.what() << std::endl;
    return 1;
  }
}
