#pragma once
// Many rows into one table inside a write transaction, by the fastest way of the engine.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace soci {
class session;
}

namespace appserver {

// Each row is inserted or, with key_columns > 0, upserted: a row whose first key_columns
// columns match a stored row updates that row's other columns. SQLite runs one prepared
// statement per row. PostgreSQL copies the rows (COPY) in large blocks, straight into the table
// or, for an upsert, into a temporary table that one statement upserts from at Finish: a round
// trip per row would cost more than the row. The rows of one writer must not repeat a key.
class TableWriter {
 public:
  TableWriter(soci::session& sql, const std::string& table, const std::vector<std::string>& columns,
              std::size_t key_columns = 0);
  ~TableWriter();
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Columns count from 0; a value stays for the next rows until set again. A text must stay
  // valid as long as rows are added with it (SQLite binds it in place).
  void Set(std::size_t column, std::string_view text);
  void Set(std::size_t column, double value);
  void SetNull(std::size_t column);
  void AddRow();
  // Every row added is in the table; call before the transaction commits. Without it the rows
  // still buffered are dropped, as the transaction that fails is rolled back.
  void Finish();

  class Backend;

 private:
  std::unique_ptr<Backend> engine_;
};

}  // namespace appserver
