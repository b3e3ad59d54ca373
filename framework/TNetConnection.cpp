#include "TNetConnection.h"

#include "Morvala.h"

namespace frm {

TNetConnection::TNetConnection(vcl::TComponent* owner) : vcl::TComponent(owner) {
  OnBusyWait = [this](vcl::TSocketConnection&) {
    if (!busy_wait_) busy_wait_.emplace();
  };
}

TNetConnection::~TNetConnection() = default;

void TNetConnection::Open() {
  if (Connected()) return;
  SetOperator(Morvala::Operador());
  SetPassword(Morvala::OperatorPassword());
  SetTicket(Morvala::LoginTicket());
  SetTls({Morvala::TlsCaFile(), Morvala::TlsFingerprint()});
  Settings().MaxFrame = Morvala::MaxFrame();
  struct EndWait {
    std::optional<Showavi::TShowAviGuard>& shown;
    ~EndWait() { shown.reset(); }
  } end_wait{busy_wait_};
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
