// ped-appserver: serves the remote data modules over TCP, or prepares a database.

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <exception>
#include <iostream>
#include <string>

#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/ServerCommands.h"
#include "platform/Exceptions.h"
#include "session/SessionFile.h"

namespace {

using appserver::Listen;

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
  appserver::ServeOptions serving;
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
                 "Tamanho máximo de um quadro, em MiB; um quadro maior encerra a conexão (padrão 256)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{4095}));
  app.add_option("--max-call-memory", serving.max_call_memory_mib,
                 "Memória, em MiB, que as chamadas de todas as conexões podem ocupar ao mesmo tempo; "
                 "uma chamada conta o dobro do seu quadro (padrão 1024)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  app.add_option("--max-call-memory-per-connection", serving.max_call_memory_per_connection_mib,
                 "A mesma memória, para uma conexão; uma chamada maior é recusada (padrão 512)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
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
      if (session_out.empty()) session_out = appserver::DefaultSessionPath(db);
      appserver::CreateDemo(db, products, session_out, listen, serving.tls);
      return 0;
    }
    if (!add_operator.empty()) {
      appserver::AddOperator(db, add_operator);
      return 0;
    }
    serving.listen = listen;
    appserver::Serve(db, serving);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ped-appserver: " << e.what() << std::endl;
    return 1;
  }
}
