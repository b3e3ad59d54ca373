#pragma once
// A prepared statement of libpq on a SOCI PostgreSQL session: the row access of RowStatement for
// PostgreSQL. Its result comes whole on the first Step and is read in place.

#include <string>
#include <string_view>
#include <vector>

#include "appserver/RowStatement.h"

struct pg_conn;
struct pg_result;

namespace appserver {

class PgStatement final : public RowStatement {
 public:
  // Parameters written ?N in `text`.
  PgStatement(soci::session& sql, const char* text);
  ~PgStatement() override;
  PgStatement(const PgStatement&) = delete;
  PgStatement& operator=(const PgStatement&) = delete;

  void Bind(int index, std::string_view text) override;
  void Bind(int index, double value) override;
  void BindNull(int index) override;
  void BindInteger(int index, long long value) override;
  void BindBlob(int index, std::string_view bytes) override;
  bool Step() override;
  void Reset() override;

  std::string_view Text(int column) const override;
  double Double(int column) const override;
  long long Integer(int column) const override;
  bool IsNull(int column) const override;
  std::string Blob(int column) const override;

 private:
  void execute();
  std::string& slot(int index);

  pg_conn* conn_;
  std::string name_;
  std::vector<std::string> values_;  // texts of the parameters
  std::vector<char> null_;
  pg_result* result_ = nullptr;
  int row_ = -1;
  int rows_ = 0;
};

// Raises the error of a failed libpq result, ETransactionConflict for a serialization failure or
// a deadlock. `what` names the step in the message.
[[noreturn]] void ThrowPgError(pg_conn* conn, pg_result* result, const char* what);

// libpq's connection under a SOCI PostgreSQL session.
pg_conn* PgConnectionOf(soci::session& sql);

}  // namespace appserver
