#pragma once
// The exception kinds the screens raise and catch; EAbort ends a command silently.

#include <stdexcept>
#include <string>

namespace vcl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Abandons the running command without a word; the dispatcher swallows it.
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operação cancelada") {}
};

class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A reply error or a failed result check from the application server.
class EServerError : public Exception {
 public:
  explicit EServerError(const std::string& message, int code = 0) : Exception(message), code_(code) {}
  // The code of the result envelope that refused the call; 0 when the reply itself failed.
  int Code() const { return code_; }

 private:
  int code_;
};

// A transport failure talking to the application server.
class ESocketError : public Exception {
 public:
  using Exception::Exception;
};

class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// Raised by Abort(): the silent way out of a handler.
[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace vcl
