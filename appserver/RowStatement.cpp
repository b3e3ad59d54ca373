/*
 * Gives loops one row-by-row interface over whichever engine the session is connected to.
 * PrepareRowStatement picks the implementation once, at preparation, and the caller then works
 * through RowStatement without asking about the engine again. The SQLite side is a thin adapter
 * that owns its SqliteStatement by value, so destroying the adapter also finalizes the statement.
 */
#include "appserver/RowStatement.h"

#include "appserver/Database.h"
#include "appserver/PgStatement.h"
#include "appserver/SqliteStatement.h"

namespace appserver {
namespace {

class SqliteRowStatement final : public RowStatement {
 public:
  SqliteRowStatement(soci::session& sql, const char* text) : statement_(sql, text) {}

  void Bind(int index, std::string_view text) override { statement_.Bind(index, text); }
  void Bind(int index, double value) override { statement_.Bind(index, value); }
  void BindNull(int index) override { statement_.BindNull(index); }
  void BindInteger(int index, long long value) override { statement_.BindInteger(index, value); }
  void BindBlob(int index, std::string_view bytes) override { statement_.BindBlob(index, bytes); }
  bool Step() override { return statement_.Step(); }
  void Reset() override { statement_.Reset(); }
  std::string_view Text(int column) const override { return statement_.Text(column); }
  double Double(int column) const override { return statement_.Double(column); }
  long long Integer(int column) const override { return statement_.Integer(column); }
  bool IsNull(int column) const override { return statement_.IsNull(column); }
  // Copied into a string because the view from SqliteStatement lasts only until the next Step.
  std::string Blob(int column) const override { return std::string(statement_.Blob(column)); }
  // Replaces the base version, which would ask IsNull and then Text, with SQLite's own single read
  // of the column.
  std::optional<std::string_view> TextOrNull(int column) const override {
    return statement_.TextOrNull(column);
  }

 private:
  SqliteStatement statement_;
};

}  // namespace

std::unique_ptr<RowStatement> PrepareRowStatement(soci::session& sql, const char* text) {
  if (EngineOf(sql) == Engine::Postgresql) return std::make_unique<PgStatement>(sql, text);
  return std::make_unique<SqliteRowStatement>(sql, text);
}

}  // namespace appserver
