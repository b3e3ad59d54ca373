#pragma once
// The client's connection to an application server and its late-bound calls.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Variant.h"

namespace vcl {

struct TSocketSettings {
  int ConnectTimeoutMs = 5000;
  int CallTimeoutMs = 60000;  // also bounds the wait for the hello's answer
  // How long a call keeps polling for its reply before it sleeps until the reply comes; 0 sleeps
  // at once. The caller waits anyway, and on virtual machines a thread that slept is woken tens
  // of microseconds late, which is more than a small call costs.
  int ReplyPollMicros = 200;
  std::size_t MaxFrame = 256u << 20;
  // A login answered "busy" (the server has no room for it now) is tried again until this long
  // after the first try, after a pause that starts at BusyFirstPauseMs and doubles up to
  // BusyMaxPauseMs; each pause is cut by a random part of up to half, so that clerks who started
  // together do not come back together. 0: the first "busy" is the answer.
  int BusyRetryMs = 6000;
  int BusyFirstPauseMs = 100;
  int BusyMaxPauseMs = 1000;
};

// How the client checks the server's certificate before it sends the hello (docs/protocol.md,
// "TLS"). Both empty: no TLS, which only a server on this machine (a loopback address) is
// reached without.
struct TTlsSettings {
  std::string CaFile;       // PEM certificates the server's must chain to (or be); its name is checked too
  std::string Fingerprint;  // SHA-256 of the server's certificate: 64 hex digits, colons allowed
};

// An argument of a call: by value, or a reference to the caller's variable updated from "refs".
class TCallArg {
 public:
  TCallArg(Variant v);  // by value (implicit from anything Variant accepts)
  template <typename T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, Variant>) &&
             (!std::is_same_v<std::decay_t<T>, TCallArg>)
  TCallArg(T&& v) : TCallArg(Variant(std::forward<T>(v))) {}

  static TCallArg Ref(Variant& var);
  static TCallArg Ref(std::string& var);  // written back with VarToStr
  static TCallArg Ref(double& var);       // written back with AsDouble; Null and Empty give 0
  static TCallArg Ref(int& var);          // written back with AsInteger; Null and Empty give 0

  const Variant& Value() const { return value_; }
  bool IsRef() const { return target_.index() != 0; }
  // Checks that the returned value fits the variable (EConvertError otherwise) without writing it.
  void CheckWriteBack(const Variant& v) const;
  void WriteBack(const Variant& v);

 private:
  using Target = std::variant<std::monostate, Variant*, std::string*, double*, int*>;
  TCallArg(Variant v, Target target) : value_(std::move(v)), target_(target) {}
  Variant value_;
  Target target_;
};

class TSocketConnection;

class TAppServer {  // what conn.AppServer() returns
 public:
  explicit TAppServer(TSocketConnection& conn) : conn_(conn) {}
  // Raises ESocketError on a transport failure (and closes), EServerError on a reply error.
  // By-reference arguments are written back only when the call succeeds.
  Variant Call(const std::string& method, std::vector<TCallArg> args = {});

 private:
  TSocketConnection& conn_;
};

class TSocketConnection {
 public:
  TSocketConnection();
  virtual ~TSocketConnection();  // closes
  TSocketConnection(const TSocketConnection&) = delete;
  TSocketConnection& operator=(const TSocketConnection&) = delete;

  std::string Host() const;
  void SetHost(std::string host);
  int Port() const;
  void SetPort(int port);
  std::string ServerName() const;
  void SetServerName(std::string name);
  std::string Operator() const;
  void SetOperator(std::string op);
  void SetPassword(std::string password);  // kept only in memory, never logged
  // A login ticket (docs/protocol.md, "Hello") to log in with when no password is set.
  void SetTicket(std::string ticket);
  // The ticket held: the one set, or the one the server issued when asked.
  const std::string& Ticket() const;
  // The next password hello asks for a ticket. Once one is issued the password is wiped and
  // the ticket logs in from then on (a lost connection comes back with it).
  void SetAskTicket(bool value);
  TSocketSettings& Settings();
  const TTlsSettings& Tls() const;
  void SetTls(TTlsSettings tls);

  bool Connected() const;
  void SetConnected(bool value);  // true = Open(), false = Close()
  // Calls BeforeConnect first (it may set host and port), connects, says hello; a "busy" answer
  // is tried again for a while (TSocketSettings::BusyRetryMs), OnBusyWait running before each
  // pause. ESocketError when the server cannot be reached or verified (nothing is sent to a
  // server that is not), EServerError when the login is refused (or still busy).
  void Open();
  void Close();  // AfterDisconnect runs when an open connection closes, for whatever reason

  std::function<void(TSocketConnection&)> BeforeConnect, AfterConnect, AfterDisconnect;
  // Before each pause of Open between a "busy" answer and the next try: where a screen shows
  // that it waits.
  std::function<void(TSocketConnection&)> OnBusyWait;

  // ESocketError "Conexão com o servidor de aplicação não está aberta." when closed.
  TAppServer& AppServer();

 private:
  friend class TAppServer;
  Variant do_call(const std::string& method, std::vector<TCallArg>& args);
  [[noreturn]] void fail(const std::string& message);
  void secure();
  // One try: connects and says hello. The refusal's code and message, or nullopt once logged in.
  std::optional<std::pair<std::string, std::string>> log_in();

  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string host_ = "127.0.0.1";
  int port_ = 211;
  std::string server_name_;
  std::string operator_;
  std::string password_;
  std::string ticket_;
  bool ask_ticket_ = false;
  TSocketSettings settings_;
  TTlsSettings tls_;
  std::uint64_t next_id_ = 1;
  TAppServer app_server_{*this};
};

}  // namespace vcl
