// ped-shell: the desktop shell that loads the pricing module and shows its screens.

#include <QApplication>
#include <CLI/CLI.hpp>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <iostream>
#include <string>
#include <vector>

#include "shell/Shell.h"

namespace {

// Qt's own messages go to the shell's log; only its critical ones reach a terminal.
void qt_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string text = message.toStdString();
  switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg: spdlog::error("qt: {}", text); break;
    case QtWarningMsg: spdlog::info("qt: {}", text); break;
    default: spdlog::debug("qt: {}", text); break;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Shell do módulo de preços (PED05906)."};
  shell::ShellOptions options;
  std::string lista;
  int port = 0;
  std::string host;
  std::string log_file;
  cli.add_option("--session", options.session_path,
                 "Arquivo de sessão (padrão: " + shell::DefaultSessionPath() + ", ou " +
                     shell::kSystemSessionPath + " quando aquele não existe)");
  cli.add_option("--module", options.module_path, "Biblioteca do módulo (padrão: ao lado do executável)");
  cli.add_option("--host", host, "Servidor de aplicação (substitui o da sessão)");
  cli.add_option("--port", port, "Porta do servidor (substitui a da sessão)")->check(CLI::Range(1, 65535));
  cli.add_option("--lista", lista, "Abre a composição com esta lista de produtos");
  cli.add_option("--screenshot", options.screenshot,
                 "Grava a janela principal em PNG após a primeira ativação e termina");
  cli.add_option("--log", log_file, "Arquivo de log (padrão: saída de erro)");
  cli.set_version_flag("--version", PED_VERSION);
  // Our options first: Qt would take --session for its own session management. What is left
  // goes to Qt (-platform ...), and what Qt does not know either is an error.
  cli.allow_extras();
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return cli.exit(e);
  }
  try {
    auto logger = log_file.empty() ? spdlog::stderr_color_mt("ped-shell")
                                   : spdlog::basic_logger_mt("ped-shell", log_file);
    spdlog::set_default_logger(logger);
    spdlog::flush_on(spdlog::level::info);
  } catch (const std::exception& e) {
    std::cerr << "ped-shell: não foi possível abrir o log " << log_file << ": " << e.what() << std::endl;
    return 1;
  }
  if (log_file.empty()) spdlog::set_level(spdlog::level::warn);
  qInstallMessageHandler(qt_messages);

  std::vector<std::string> rest = cli.remaining();
  std::vector<char*> qt_argv{argv[0]};
  for (std::string& arg : rest) qt_argv.push_back(arg.data());
  qt_argv.push_back(nullptr);
  int qt_argc = static_cast<int>(qt_argv.size()) - 1;
  QApplication app(qt_argc, qt_argv.data());
  if (qt_argc > 1) {
    std::cerr << "ped-shell: opção desconhecida: " << qt_argv[1] << "\nUse --help para ver as opções."
              << std::endl;
    return 2;
  }
  QApplication::setApplicationName("ped-shell");
  // No display name: Qt would append it to every window title, and a dialog's title is its
  // screen's caption exactly.
  shell::ApplyLook();
  if (!host.empty()) options.host = host;
  if (port != 0) options.port = port;
  if (cli.count("--lista") > 0) options.lista = lista;


  shell::Shell shell(options);
  return shell.Run();
}
