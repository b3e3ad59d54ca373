#pragma once
// A statement run hundreds of thousands of times (the price run, bulk writes), on the engine's
// own interface: SQLite's statements (SqliteStatement) or libpq's prepared statements. The
// rules that use it are written once; only the row access differs by engine.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace soci {
class session;
}

namespace appserver {

// Failures raise vcl::EDatabaseError with the engine's message (ETransactionConflict for a lost
// race). Belongs to the session it was prepared on and must be destroyed before that session
// closes, and before a transaction around it ends.
class RowStatement {
 public:
  virtual ~RowStatement() = default;

  // Parameters count from 1. A bound text must stay valid until the statement has run with it.
  virtual void Bind(int index, std::string_view text) = 0;
  virtual void Bind(int index, double value) = 0;
  virtual void BindNull(int index) = 0;
  virtual void BindInteger(int index, long long value) = 0;
  // Bytes kept as they are (BLOB, bytea on PostgreSQL).
  virtual void BindBlob(int index, std::string_view bytes) = 0;
  // True while there is a row; false when the statement is done (it is then reset, its
  // parameters kept, ready to run again).
  virtual bool Step() = 0;
  virtual void Reset() = 0;

  // Columns of the current row count from 0; a text is valid until the next Step.
  virtual std::string_view Text(int column) const = 0;
  virtual double Double(int column) const = 0;
  virtual long long Integer(int column) const = 0;
  virtual bool IsNull(int column) const = 0;
  virtual std::string Blob(int column) const = 0;
  // The text, or nothing for NULL: one look at the column where the engine allows it.
  virtual std::optional<std::string_view> TextOrNull(int column) const {
    if (IsNull(column)) return std::nullopt;
    return Text(column);
  }
};

// `text` marks its parameters as ?1, ?2... (SQLite's form; PostgreSQL gets $1, $2...).
std::unique_ptr<RowStatement> PrepareRowStatement(soci::session& sql, const char* text);

}  // namespace appserver
