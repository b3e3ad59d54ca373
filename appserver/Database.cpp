#include "appserver/Database.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <filesystem>

#include "db/Schema.h"
#include "platform/Exceptions.h"

namespace appserver {

DbUrl ParseDbUrl(const std::string& url) {
  std::string path = url;
  if (url.starts_with("postgresql:") || url.starts_with("postgres:")) {
    throw vcl::EDatabaseError(
        "Banco PostgreSQL ainda não é suportado por este servidor; use sqlite:ARQUIVO.");
  }
  if (url.starts_with("sqlite:")) {
    path = url.substr(7);
  } else if (const auto colon = url.find(':'); colon != std::string::npos && colon > 1 &&
                                               url.find('/') > colon) {
    throw vcl::EDatabaseError("Tipo de banco não suportado: " + url.substr(0, colon) + ".");
  }
  if (path.empty()) throw vcl::EDatabaseError("Informe o arquivo do banco de dados (--db).");
  return DbUrl{std::filesystem::absolute(path).lexically_normal().string()};
}

std::string SqliteUrl(const std::string& path) {
  return "sqlite:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url) {
  // SOCI splits its connection string at blanks unless the value is quoted.
  std::string quoted;
  for (const char c : url.path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::unique_ptr<soci::session> sql;
  try {
    sql = std::make_unique<soci::session>(soci::sqlite3, "db=\"" + quoted + "\" timeout=5");
  } catch (const soci::soci_error& e) {
    throw vcl::EDatabaseError("Não foi possível abrir o banco " + url.path + ": " + e.what());
  }
  // journal_mode answers with a row; read it so the statement completes.
  std::string mode;
  *sql << "PRAGMA journal_mode = WAL", soci::into(mode);
  *sql << "PRAGMA foreign_keys = ON";
  *sql << "PRAGMA synchronous = NORMAL";
  return sql;
}

void ApplySchema(soci::session& sql) {
  auto* backend = static_cast<soci::sqlite3_session_backend*>(sql.get_backend());
  const std::string text(db::SqliteSchema());
  char* error = nullptr;
  if (sqlite_api::sqlite3_exec(backend->conn_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite_api::sqlite3_free(error);
    throw vcl::EDatabaseError("Falha ao criar o esquema do banco: " + message);
  }
}

WriteTransaction::WriteTransaction(soci::session& sql) : sql_(sql) { sql_ << "BEGIN IMMEDIATE"; }

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  try {
    sql_ << "ROLLBACK";
  } catch (const std::exception& e) {
    spdlog::error("rollback failed: {}", e.what());
  }
}

void WriteTransaction::Commit() {
  sql_ << "COMMIT";
  open_ = false;
}

}  // namespace appserver
