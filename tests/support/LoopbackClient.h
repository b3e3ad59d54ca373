#pragma once
// A client connection to a server of the test's own on this machine, set up but not opened.

#include <memory>
#include <string>

#include "net/TSocketConnection.h"

namespace test_support {

inline std::unique_ptr<vcl::TSocketConnection> LoopbackClient(unsigned short port,
                                                              const std::string& server,
                                                              const std::string& op,
                                                              const std::string& password) {
  auto conn = std::make_unique<vcl::TSocketConnection>();
  conn->SetHost("127.0.0.1");
  conn->SetPort(port);
  conn->SetServerName(server);
  conn->SetOperator(op);
  conn->SetPassword(password);
  return conn;
}

}  // namespace test_support
