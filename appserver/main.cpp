// ped-appserver: serves the remote data modules over TCP, or prepares a database.

#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include <cstddef>
#include <exception>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "appserver/Backup.h"
#include "appserver/Database.h"
#include "appserver/DemoData.h"
#include "appserver/ServerCommands.h"
#include "appserver/ServerConfig.h"
#include "appserver/ServerLog.h"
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

// What an option accepts, in the words of a message: "um número de 1 a 256", "um de: a, b".
std::string accepted(const CLI::Option& option) {
  std::string type = option.get_type_name();
  static const std::regex kRange(R"((?:[A-Z]+:)?[A-Z]+ in \[(\S+) - (\S+)\])");
  std::smatch m;
  if (std::regex_search(type, m, kRange)) return "um número de " + m[1].str() + " a " + m[2].str();
  const auto open = type.find('{');
  if (open != std::string::npos && type.back() == '}') {
    std::string list = type.substr(open + 1, type.size() - open - 2);
    for (std::size_t at = list.find(','); at != std::string::npos; at = list.find(',', at + 2))
      list.replace(at, 1, ", ");
    return "um de: " + list;
  }
  return type == "UINT" || type == "INT" ? "um número inteiro" : "um texto";
}

// The options the configuration file names take its values, unless the command line gives them
// (it wins). A key that is no serving option, or a value the option refuses, stops the start
// with the file and the line.
void apply_config(CLI::App& app, const appserver::ConfigFile& config,
                  const std::vector<std::string>& command_line) {
  for (const appserver::ConfigEntry& entry : config.entries) {
    const auto fail = [&](const std::string& text) {
      throw appserver::EConfigError(appserver::ConfigMessage(config.path, entry.line, text));
    };
    CLI::Option* option = app.get_option_no_throw("--" + entry.key);
    if (option == nullptr) fail("chave desconhecida \"" + entry.key + "\".");
    if (appserver::IsCommandOption(entry.key) || option->get_expected_min() == 0)
      fail("\"" + entry.key + "\" é um comando, não uma configuração do servidor.");
    if (appserver::CommandLineGives(command_line, entry.key)) continue;
    try {
      option->add_result(entry.value);
      option->run_callback();
    } catch (const CLI::Error&) {
      fail("valor inválido para " + entry.key + ": \"" + entry.value + "\" (deve ser " +
           accepted(*option) + ").");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  appserver::ConfigureSqlite();
  CLI::App app{"Servidor de aplicação do módulo de preços (PED05906)."};
  std::string db_url;
  std::string listen_text;
  bool init_demo = false;
  std::size_t products = 300;
  std::string session_out;
  std::string add_operator;
  std::vector<std::string> may_undo;
  std::string log_level = "info";
  appserver::ServeOptions serving;
  std::size_t max_connections = 0;
  std::string config_path;
  bool check_config = false;
  std::string backup_file;
  std::string restore_file;
  bool backup_nightly = false;
  std::string backup_dir;
  std::size_t backup_keep = 7;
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
  app.add_option("--operator-may-undo", may_undo,
                 "OPERADOR yes|no: se o operador pode estornar cálculos de outros operadores, e "
                 "termina")
      ->expected(2);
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
  app.add_option("--config", config_path,
                 "Arquivo de configuração: as opções de serviço, uma por linha (chave = valor)");
  app.add_flag("--check-config", check_config,
               "Confere o arquivo de configuração e termina: 0 se serve um banco, 1 se não nomeia "
               "nenhum (db), 255 se está errado");
  app.add_option("--backup", backup_file,
                 "Copia o banco SQLite para este arquivo novo (modo 0600), mesmo servido, e termina");
  app.add_option("--restore", restore_file,
                 "Põe esta cópia no lugar do banco SQLite, se nenhum servidor o tem aberto, e termina");
  app.add_flag("--backup-nightly", backup_nightly,
               "A cópia noturna: uma cópia em --backup-dir, guardando as --backup-keep mais novas");
  app.add_option("--backup-dir", backup_dir,
                 "Pasta das cópias noturnas (sem ela, a cópia noturna está desligada)");
  app.add_option("--backup-keep", backup_keep, "Cópias noturnas guardadas (padrão 7)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000}));
  app.set_version_flag("--version", PED_VERSION);
  app.footer(
      "Com --config ARQUIVO, cada opção de serviço pode vir do arquivo, uma por linha, com o nome "
      "da opção sem os traços: \"db = /var/lib/ped05906/ped.db\", \"listen = 0.0.0.0:21190\", "
      "\"tls-cert = ...\", \"log-level = info\". Linhas com # ou ; são comentários. A linha de "
      "comando prevalece sobre o arquivo; uma chave desconhecida ou um valor inválido impede o "
      "início, com o arquivo e a linha.");

  const std::vector<std::string> command_line(argv + 1, argv + argc);
  // Under systemd's ExecCondition a broken file must fail the unit, not just skip it.
  const int config_failure = appserver::CommandLineGives(command_line, "check-config") ? 255 : 1;
  try {
    const std::string path = appserver::ConfigPathOf(command_line);
    if (!path.empty()) apply_config(app, appserver::ReadConfigFile(path), command_line);
  } catch (const appserver::EConfigError& e) {
    std::cerr << "ped-appserver: " << e.what() << std::endl;
    return config_failure;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::RequiredError& e) {
    if (check_config || appserver::CommandLineGives(command_line, "check-config")) {
      std::cerr << "ped-appserver: nenhum banco configurado (db)"
                << (config_path.empty() ? std::string() : " em " + config_path)
                << ": o servidor não inicia." << std::endl;
      return 1;
    }
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code != 0 && config_failure == 255 ? 255 : code;
  }
  if (max_connections_option->count() > 0) serving.max_connections = max_connections;

  spdlog::set_default_logger(appserver::MakeServerLogger("ped-appserver"));
  spdlog::set_level(spdlog::level::from_str(log_level == "warning" ? "warn" : log_level));

  try {
    const appserver::DbUrl db = appserver::ParseDbUrl(db_url);
    const Listen listen = listen_text.empty() ? Listen{} : parse_listen(listen_text);
    if (check_config) {
      appserver::CheckTls(listen.host, serving.tls);
      std::cout << "configuração válida: serve " << appserver::PublicUrl(db) << " em " << listen.host
                << ":" << listen.port << std::endl;
      return 0;
    }
    if (!backup_file.empty()) {
      appserver::BackupDatabase(db, backup_file);
      return 0;
    }
    if (!restore_file.empty()) {
      const std::string kept = appserver::RestoreDatabase(db, restore_file);
      std::cout << "banco " << db.location << " restaurado de " << restore_file
                << (kept.empty() ? std::string() : "; o anterior ficou em " + kept) << std::endl;
      return 0;
    }
    if (backup_nightly) {
      if (backup_dir.empty()) {
        spdlog::info("nightly backup is off: no backup-dir configured");
        return 0;
      }
      appserver::NightlyBackup(db, backup_dir, backup_keep);
      return 0;
    }
    if (init_demo) {
      if (session_out.empty()) session_out = appserver::DefaultSessionPath(db);
      appserver::CreateDemo(db, products, session_out, listen, serving.tls);
      return 0;
    }
    if (!may_undo.empty()) {
      appserver::SetOperatorMayUndo(db, may_undo[0], may_undo[1]);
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
    return check_config ? 255 : 1;
  }
}
