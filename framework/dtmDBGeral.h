#pragma once
// The shared database connection of the session (adcGeral), used by the direct look-ups.

#include <memory>
#include <string>

namespace soci {
class session;
}

namespace dtmDBGeral {

// The database kind decides which of a query's SQL texts runs.
enum class TDialect { SQLite, PostgreSQL, Firebird, MSSQL, Oracle };

class TADOConnection {
 public:
  TADOConnection();
  ~TADOConnection();
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  // "sqlite:PATH", "sqlite3:PATH" or a plain path (SQLite); "postgresql:..." or
  // "postgresql://..." (PostgreSQL, the rest being SOCI's connection text). read_only opens
  // SQLite read-only and makes PostgreSQL sessions read-only. Failures raise vcl::EDatabaseError
  // with a Portuguese message. An open connection is closed first.
  void Open(const std::string& url, bool read_only = true);
  void Close();
  bool Connected() const;
  TDialect Dialect() const { return dialect_; }
  const std::string& URL() const { return url_; }
  // The open session; vcl::EDatabaseError "Conexão com o banco de dados não está aberta." else.
  soci::session& Session();

  // The dialect a URL names (without opening it).
  static TDialect DialectOf(const std::string& url);

 private:
  std::unique_ptr<soci::session> session_;
  TDialect dialect_ = TDialect::SQLite;
  std::string url_;
};

// The session's shared connection (opened by the shell, or by a test).
TADOConnection& adcGeral();

}  // namespace dtmDBGeral
