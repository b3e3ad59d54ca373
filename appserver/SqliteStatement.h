#pragma once
// A statement of SQLite itself on a session's connection, for the loops that run one statement
// hundreds of thousands of times (the price run): texts bound and read in place, without copies.

#include <optional>
#include <string_view>

namespace soci {
class session;
}

// SOCI's SQLite backend declares SQLite's API in this namespace.
namespace sqlite_api {
struct sqlite3;
struct sqlite3_stmt;
}  // namespace sqlite_api

namespace appserver {

// Failures raise vcl::EDatabaseError with SQLite's message. Belongs to the session it was
// prepared on and must be destroyed before that session closes (and before a transaction around
// it ends, so that the transaction finds no statement running).
class SqliteStatement {
 public:
  SqliteStatement(soci::session& sql, const char* text);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Parameters count from 1. A bound text is not copied: it must outlive the next Step.
  void Bind(int index, std::string_view text);
  void Bind(int index, double value);
  void BindNull(int index);
  void BindInteger(int index, long long value);
  // Bytes, not copied either.
  void BindBlob(int index, std::string_view bytes);
  // True while there is a row; false when the statement is done (it is then reset, its
  // parameters kept, ready to run again).
  bool Step();
  void Reset();

  // Columns of the current row count from 0; a text is valid until the next Step.
  std::string_view Text(int column) const;
  double Double(int column) const;
  long long Integer(int column) const;
  bool IsNull(int column) const;
  std::string_view Blob(int column) const;  // valid until the next Step
  bool IsText(int column) const;  // a text or a blob, as stored
  std::optional<std::string_view> TextOrNull(int column) const;

 private:
  [[noreturn]] void fail(const char* what) const;
  sqlite_api::sqlite3* db_;
  sqlite_api::sqlite3_stmt* statement_ = nullptr;
};

}  // namespace appserver
