/*
 * Opens one connection with the operator and password, keeps the ticket it yields and closes it.
 * Failures raised as vcl::Exception come back as a message in the result, and accepted is set only
 * once a ticket is there.
 */
#include "shell/Login.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include "net/TSocketConnection.h"
#include "platform/Exceptions.h"

namespace shell {

void Wipe(std::string& secret) {
  // Zeroing comes before clear, which sets the size to 0 and would leave nothing to overwrite.
  sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

LoginResult LogIn(const session::SessionFile& session, const std::string& op, std::string& password) {
  LoginResult result;
  vcl::TSocketConnection conn;
  conn.SetHost(session.host);
  conn.SetPort(session.port);
  conn.SetTls({session.tls_ca_file, session.tls_fingerprint});
  conn.SetServerName(kLoginServer);
  conn.SetOperator(op);
  conn.SetPassword(password);
  // Wiped before Open, so the caller's string is empty on every return and another try needs the
  // password typed again.
  Wipe(password);
  conn.SetAskTicket(true);
  try {
    conn.Open();
  } catch (const vcl::Exception& e) {
    result.message = e.Message();
    return result;
  }
  if (conn.Ticket().empty()) {
    // A server that predates tickets: the shell would have to keep the password for it.
    result.message = "O servidor de aplicação " + session.host + ":" + std::to_string(session.port) +
                     " não emite tíquetes de entrada; atualize-o para entrar sem senha na sessão.";
    return result;
  }
  result.accepted = true;
  result.ticket = conn.Ticket();
  conn.Close();
  spdlog::info("operator {} logged in to {}:{}", op, session.host, session.port);
  return result;
}

}  // namespace shell
