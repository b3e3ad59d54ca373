#pragma once
// The session services: server address and how to verify it, operator, login branch and the
// product-code picture.
// The shell fills them once from the session file; tests fill them directly.

#include <cstddef>
#include <string>

#include "Picture.h"
#include "session/SessionFile.h"

namespace Morvala {

struct Session {
  std::string web_url = "127.0.0.1";
  int web_port = 0;
  std::string operador;
  std::string password;  // kept in memory only, handed to the server's hello
  std::string ticket;    // the login ticket the server issued, used when there is no password
  std::string fili_proc;
  std::string nome_fili_proc;
  bool modu_fili = false;
  std::string product_mask;  // picture 0
  // The server's certificate: a file it must chain to or its SHA-256 fingerprint (both empty:
  // no TLS, for a server on this machine).
  std::string tls_ca_file;
  std::string tls_fingerprint;
  std::size_t max_frame = session::kDefaultMaxFrameMib << 20;  // bytes; the session file gives MiB
};

std::string WebURL();
int WebPort();
std::string Operador();
// The operator's password, for TNetConnection's hello only.
std::string OperatorPassword();
// The login ticket, for TNetConnection's hello in place of the password.
std::string LoginTicket();
// How TNetConnection verifies the server before its hello.
std::string TlsCaFile();
std::string TlsFingerprint();
// The largest frame TNetConnection sends or takes, in bytes.
std::size_t MaxFrame();
std::string FiliProc();
std::string NomeFiliProc();
// True when the branch is fixed to the login branch.
bool ModuFili();
// The picture of a code kind; 0 is the product code. Other kinds raise vcl::EInvalidOperation.
std::string DBPict(int kind);
const Picture::TDBPicture& DBPictObj(int kind);

void SetSession(Session session);
void LoadSessionFile(const session::SessionFile& file);
// The operator now logged in, by ticket: the password is wiped and no longer given.
void SetLogin(std::string operador, std::string ticket);
// Back to an empty session (no operator, no branch, no mask).
void Reset();

}  // namespace Morvala
