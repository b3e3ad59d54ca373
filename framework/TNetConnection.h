#pragma once
// The screens' connection to the application server: a socket connection that logs in as the
// session's operator.

#include <optional>
#include <string>

#include "Showavi.h"
#include "net/TSocketConnection.h"
#include "platform/Controls.h"

namespace frm {

// A component (owned by its screen) and a socket connection. BeforeConnect (inherited) is where
// the screen sets host and port from Morvala.
class TNetConnection : public vcl::TComponent, public vcl::TSocketConnection {
 public:
  explicit TNetConnection(vcl::TComponent* owner);
  ~TNetConnection() override;

  // The suite's setting; failures always raise whatever it holds, since a failed call that
  // looked like a success would hand on data that is not there.
  bool ThrowException() const { return throw_exception_; }
  void SetThrowException(bool v) { throw_exception_ = v; }

  // Takes operator, password and the server's verification from Morvala, then connects
  // (BeforeConnect runs first). While a busy server makes it try again, the busy animation
  // shows; the user sees the refusal only when the last try is refused too.
  // Opening an open connection does nothing.
  void Open();
  void Close() { vcl::TSocketConnection::Close(); }
  // The server's calls, opening the connection first when it is closed: a connection lost
  // mid-work comes back with the next call, and the screen carries on once the server is back.
  vcl::TAppServer& OpenAppServer();
  // True connects (as Open), false disconnects.
  void SetConnected(bool value);

 private:
  bool throw_exception_ = true;
  std::optional<Showavi::TShowAviGuard> busy_wait_;  // from the first "busy" to the end of Open
};

}  // namespace frm
