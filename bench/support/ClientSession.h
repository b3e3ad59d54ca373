#pragma once
// The client session of a screen benchmark: the demo server's operator at branch "0001", as the
// shell would set it before opening a screen.

#include "appserver/DemoData.h"
#include "bench/support/DemoServer.h"
#include "framework/Morvala.h"

namespace bench {

inline void StartClientSession(const DemoServer& demo) {
  Morvala::Session s;
  s.web_url = "127.0.0.1";
  s.web_port = demo.Port();
  s.operador = DemoServer::kOperator;
  s.password = DemoServer::kPassword;
  s.fili_proc = "0001";
  s.nome_fili_proc = "Matriz";
  s.product_mask = appserver::kDemoMask;
  Morvala::SetSession(s);
}

}  // namespace bench
