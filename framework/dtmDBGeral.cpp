/*
 * Turns a database URL into an open SOCI session and holds it for the callers that share adcGeral.
 * Open picks the dialect from the URL's prefix, rewrites the rest into the connection text that
 * backend reads, and stores session, dialect and URL together once every step has succeeded.
 * Session hands out the live session and throws until an Open has gone through. SQLite and
 * PostgreSQL can be opened; the other dialects are recognised only so that the refusal can name
 * them.
 */
#include "dtmDBGeral.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "platform/Exceptions.h"

namespace dtmDBGeral {

namespace {

// Leaves the text untouched when the prefix is absent, so Open can try one spelling after another
// on the same string.
bool strip_prefix(std::string& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.erase(0, prefix.size());
  return true;
}

// SOCI splits its connection string at blanks unless the value is quoted.
std::string quoted(const std::string& value) {
  // Quotes and backslashes inside the value get a backslash, so a quote in a path does not end the
  // value early: a"b becomes "a\"b".
  std::string out = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// SOCI reads its PostgreSQL connection text as key=value pairs and mangles a libpq URI, so the
// URI is handed on as libpq reads it, in key=value form.
std::string pg_conninfo(const std::string& text) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  // A null result means the text did not parse. The message belongs to libpq, so it is copied
  // before PQfreemem, and it may itself be null when memory ran out.
  if (options == nullptr) {
    const std::string detail = error ? error : "?";
    PQfreemem(error);
    throw vcl::EDatabaseError("Endereço PostgreSQL inválido: " + detail);
  }
  std::string out;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    // Options the text did not mention have no value here; leaving them out lets libpq apply its
    // own defaults when it connects.
    if (o->val == nullptr) continue;
    std::string value = o->val;
    // An empty value needs quotes to stand as a value at all, and a blank would otherwise end it:
    // it's is written as 'it\'s'.
    if (value.empty() || value.find_first_of(" '\\") != std::string::npos) {
      std::string escaped = "'";
      for (const char c : value) {
        if (c == '\'' || c == '\\') escaped += '\\';
        escaped += c;
      }
      value = escaped + "'";
    }
    if (!out.empty()) out += ' ';
    out += std::string(o->keyword) + "=" + value;
  }
  PQconninfoFree(options);
  return out;
}

// NVL(a, b): a unless it is NULL, as the suite's texts expect of every database.
void sqlite_nvl(sqlite_api::sqlite3_context* context, int argc, sqlite_api::sqlite3_value** argv) {
  if (argc != 2) {
    sqlite_api::sqlite3_result_error(context, "NVL espera dois argumentos", -1);
    return;
  }
  sqlite_api::sqlite3_result_value(context, sqlite_api::sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

std::string name_of(TDialect dialect) {
  switch (dialect) {
    case TDialect::SQLite: return "SQLite";
    case TDialect::PostgreSQL: return "PostgreSQL";
    case TDialect::Firebird: return "Firebird";
    case TDialect::MSSQL: return "SQL Server";
    case TDialect::Oracle: return "Oracle";
  }
  return "?";
}

}  // namespace

TADOConnection::TADOConnection() = default;

TADOConnection::~TADOConnection() = default;

TDialect TADOConnection::DialectOf(const std::string& url) {
  // Prefixes must match in exact case. Text with none of them counts as SQLite, which is how a
  // plain path such as data.db gets through.
  if (url.starts_with("postgresql:") || url.starts_with("postgres:")) return TDialect::PostgreSQL;
  if (url.starts_with("firebird:") || url.starts_with("interbase:")) return TDialect::Firebird;
  if (url.starts_with("mssql:") || url.starts_with("sqlserver:")) return TDialect::MSSQL;
  if (url.starts_with("oracle:")) return TDialect::Oracle;
  return TDialect::SQLite;
}

void TADOConnection::Open(const std::string& url, bool read_only) {
  // Since the old session goes first, a failed Open leaves the connection closed with an empty
  // URL; dialect_ still holds the last kind opened.
  Close();
  const TDialect dialect = DialectOf(url);
  std::string rest = url;
  try {
    // The session stays local until it is fully prepared, so an exception on the way destroys it
    // and session_ remains null.
    std::unique_ptr<soci::session> session;
    if (dialect == TDialect::SQLite) {
      if (!strip_prefix(rest, "sqlite3:")) strip_prefix(rest, "sqlite:");
      if (rest.starts_with("//")) rest.erase(0, 2);
      if (rest.empty()) throw vcl::EDatabaseError("Informe o arquivo do banco de dados.");
      std::string params = "db=" + quoted(rest) + " timeout=5";
      if (read_only) params += " readonly=true";
      session = std::make_unique<soci::session>(soci::sqlite3, params);
      auto* backend = static_cast<soci::sqlite3_session_backend*>(session->get_backend());
      // SQLite keeps added functions per connection, so NVL has to be registered again at each
      // Open, before any query can use it.
      if (sqlite_api::sqlite3_create_function(backend->conn_, "NVL", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                              nullptr, &sqlite_nvl, nullptr, nullptr) != SQLITE_OK) {
        throw vcl::EDatabaseError("Não foi possível preparar a conexão com o banco de dados.");
      }
    } else if (dialect == TDialect::PostgreSQL) {
      // "postgresql://..." is a libpq URI as it stands; "postgresql:key=value ..." a conninfo.
      if (!rest.starts_with("postgresql://") && !rest.starts_with("postgres://")) {
        if (!strip_prefix(rest, "postgresql:")) strip_prefix(rest, "postgres:");
      }
      session = std::make_unique<soci::session>(soci::postgresql, pg_conninfo(rest));
      // This sets the default for the session's later transactions, so it is sent before anyone
      // else can use the session.
      if (read_only) *session << "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
    } else {
      throw vcl::EDatabaseError("Banco de dados " + name_of(dialect) + " não é suportado nesta instalação.");
    }
    session_ = std::move(session);
    dialect_ = dialect;
    url_ = url;
  } catch (const vcl::EDatabaseError&) {
    // These messages are already worded for the user and pass unchanged; the next handler adds its
    // prefix to the others.
    throw;
  } catch (const std::exception& e) {
    throw vcl::EDatabaseError(std::string("Não foi possível abrir o banco de dados: ") + e.what());
  }
}

void TADOConnection::Close() {
  // References obtained earlier from Session() dangle from here on, so callers should fetch it
  // afresh after Close or Open.
  session_.reset();
  url_.clear();
}

bool TADOConnection::Connected() const { return session_ != nullptr; }

soci::session& TADOConnection::Session() {
  if (!session_) throw vcl::EDatabaseError("Conexão com o banco de dados não está aberta.");
  return *session_;
}

TADOConnection& adcGeral() {
  // Constructed at the first call and still closed then; somebody has to call Open before Session
  // works.
  static TADOConnection connection;  // the session's shared connection
  return connection;
}

}  // namespace dtmDBGeral
