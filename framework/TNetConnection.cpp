#include "TNetConnection.h"

#include "Morvala.h"

namespace frm {

TNetConnection::TNetConnection(vcl::TComponent* owner) : vcl::TComponent(owner) {}

TNetConnection::~TNetConnection() = default;

void TNetConnection::Open() {
  if (Connected()) return;
  SetOperator(Morvala::Operador());
  SetPassword(Morvala::OperatorPassword());
  SetTicket(Morvala::LoginTicket());
  SetTls({Morvala::TlsCaFile(), Morvala::TlsFingerprint()});
  vcl::TSocketConnection::Open();
}

vcl::TAppServer& TNetConnection::OpenAppServer() {
  Open();
  return AppServer();
}

void TNetConnection::SetConnected(bool value) {
  if (value) {
    Open();
  } else {
    Close();
  }
}

}  // namespace frm
