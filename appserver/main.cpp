// ped-appserver: serves the remote data modules over TCP, or prepares a database.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <soci/soci.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "appserver/AppSessionFactory.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/Operators.h"
#include "net/ServerTransport.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"

namespace {

struct Listen {
  std::string host = "127.0.0.1";
  unsigned short port = session::kDefaultPort;
};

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
             const Listen& listen) {
  if (std::filesystem::exists(db.path) && std::filesystem::file_size(db.path) > 0) {
    throw vcl::EDatabaseError("O banco " + db.path +
                              " já existe; remova-o antes de criar o banco de demonstração.");
  }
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
  file.db_url = appserver::SqliteUrl(db.path);
  session::WriteSessionFile(session_out, file);
  spdlog::info("demo database {} created with {} products; session written to {}", db.path,
               products, session_out);
  return 0;
}

// Serving or adding an operator never creates a database: a mistyped path would otherwise be
// served as an empty one.
void require_database(const appserver::DbUrl& db) {
  if (!std::filesystem::exists(db.path)) {
    throw vcl::EDatabaseError("O banco " + db.path +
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

int serve(const appserver::DbUrl& db, const Listen& listen, unsigned threads,
          std::size_t max_frame_mib, std::size_t max_connections) {
  require_database(db);
  // Blocked before any thread starts, so that every thread inherits the mask and only the
  // sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  appserver::AppSessionFactory factory(db);
  net::ServerSettings settings;
  settings.host = listen.host;
  settings.port = listen.port;
  settings.threads = threads;
  settings.max_frame = max_frame_mib << 20;
  settings.max_connections = max_connections;
  net::ServerTransport transport(settings, factory);
  transport.Start();
  std::cout << "listening on " << transport.Host() << ":" << transport.Port() << std::endl;
  spdlog::info("serving {} on {}:{}", db.path, transport.Host(), transport.Port());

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
  unsigned threads = 4;
  std::size_t max_frame_mib = 64;
  std::size_t max_connections = 256;
  app.add_option("--db", db_url, "Banco de dados: caminho do arquivo ou sqlite:CAMINHO")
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
  app.add_option("--threads", threads, "Threads de atendimento (padrão 4)")
      ->check(CLI::Range(1u, 256u));
  app.add_option("--max-frame", max_frame_mib,
                 "Tamanho máximo de um quadro, em MiB; um quadro maior encerra a conexão (padrão 64)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1024}));
  app.add_option("--max-connections", max_connections,
                 "Conexões atendidas ao mesmo tempo; uma a mais é fechada ao chegar (padrão 256)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}));
  CLI11_PARSE(app, argc, argv);

  auto logger = spdlog::stderr_color_mt("ped-appserver");
  spdlog::set_default_logger(logger);
  spdlog::set_level(spdlog::level::from_str(log_level == "warning" ? "warn" : log_level));

  try {
    const appserver::DbUrl db = appserver::ParseDbUrl(db_url);
    const Listen listen = listen_text.empty() ? Listen{} : parse_listen(listen_text);
    if (init_demo) {
      if (session_out.empty()) {
        session_out = (std::filesystem::path(db.path).parent_path() / "session.ini").string();
      }
      return create_demo(db, products, session_out, listen);
    }
    if (!add_operator.empty()) return save_operator_from_input(db, add_operator);
    return serve(db, listen, threads, max_frame_mib, max_connections);
  } catch (const std::exception& e) {
    std::cerr << "ped-appserver: " << e.what() << std::endl;
    return 1;
  }
}
