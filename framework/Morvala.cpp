#include "Morvala.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "session/SessionFile.h"

namespace Morvala {

namespace {

struct State {
  Session session;
  Picture::TDBPicture product_picture;
};

State& state() {
  static State s;
  return s;
}

void check_kind(int kind) {
  if (kind != 0) throw vcl::EInvalidOperation("Tipo de máscara desconhecido: " + std::to_string(kind) + ".");
}

}  // namespace

std::string WebURL() { return state().session.web_url; }
int WebPort() { return state().session.web_port; }
std::string Operador() { return state().session.operador; }
std::string OperatorPassword() { return state().session.password; }
std::string LoginTicket() { return state().session.ticket; }
std::string TlsCaFile() { return state().session.tls_ca_file; }
std::string TlsFingerprint() { return state().session.tls_fingerprint; }
std::size_t MaxFrame() { return state().session.max_frame; }
std::string FiliProc() { return state().session.fili_proc; }
std::string NomeFiliProc() { return state().session.nome_fili_proc; }
bool ModuFili() { return state().session.modu_fili; }

std::string DBPict(int kind) {
  check_kind(kind);
  return state().session.product_mask;
}

// The reference points into the shared state, so after a later set_session it shows the new
// picture.
const Picture::TDBPicture& DBPictObj(int kind) {
  check_kind(kind);
  return state().product_picture;
}

void SetSession(Session session) {
  State& s = state();
  s.product_picture = Picture::TDBPicture(session.product_mask);
  s.session = std::move(session);
}

void LoadSessionFile(const session::SessionFile& file) {
  Session session;
  session.web_url = file.host;
  session.web_port = file.port;
  session.operador = file.operator_code;
  session.password = file.password;
  session.fili_proc = file.branch;
  session.nome_fili_proc = file.branch_name;
  session.modu_fili = file.fixed_branch;
  session.product_mask = file.mask;
  session.tls_ca_file = file.tls_ca_file;
  session.tls_fingerprint = file.tls_fingerprint;
  session.max_frame = file.max_frame_mib << 20;
  SetSession(std::move(session));
}

void SetLogin(std::string operador, std::string ticket) {
  Session& s = state().session;
  std::fill(s.password.begin(), s.password.end(), '\0');
  s.password.clear();
  s.operador = std::move(operador);
  s.ticket = std::move(ticket);
}

void Reset() { SetSession(Session{}); }

}  // namespace Morvala
