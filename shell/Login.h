#pragma once
// A clerk's login: the one hello that carries the typed password, answered with the login ticket
// every later connection of the shell presents instead.

#include <string>

#include "session/SessionFile.h"

namespace shell {

// The remote data module the login's hello names (any of the server's would do).
inline constexpr const char* kLoginServer = "PED05906.rdmOpcioPrBase";

struct LoginResult {
  bool accepted = false;
  std::string ticket;   // when accepted
  std::string message;  // when not: the server's refusal or why it could not be reached
};

// Logs `op` in to the session's server (its host, port and TLS check) with `password`, asking
// for a ticket. The password is wiped (sodium_memzero) and emptied as soon as it is handed to the
// connection, and the connection wipes its own copy once the ticket came, whatever the answer.
LoginResult LogIn(const session::SessionFile& session, const std::string& op, std::string& password);

// Overwrites the text's bytes with zeros and empties it.
void Wipe(std::string& secret);

}  // namespace shell
