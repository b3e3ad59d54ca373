#include "appserver/TableWriter.h"

#include <libpq-fe.h>

#include <charconv>

#include "appserver/Database.h"
#include "appserver/PgStatement.h"
#include "appserver/SqliteStatement.h"
#include "platform/Exceptions.h"

namespace appserver {

class TableWriter::Backend {
 public:
  virtual ~Backend() = default;
  virtual void Set(std::size_t column, std::string_view text) = 0;
  virtual void Set(std::size_t column, double value) = 0;
  virtual void SetNull(std::size_t column) = 0;
  virtual void AddRow() = 0;
  virtual void Finish() = 0;
};

namespace {

std::string joined(const std::vector<std::string>& names, std::size_t from, std::size_t to,
                   const char* pattern_before, const char* pattern_after) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (!out.empty()) out += ", ";
    out += pattern_before + names[i] + pattern_after;
  }
  return out;
}

// "ON CONFLICT (key) DO UPDATE SET c = excluded.c, ..." for an upsert, "" otherwise.
std::string conflict_clause(const std::vector<std::string>& columns, std::size_t keys) {
  if (keys == 0) return {};
  std::string set;
  for (std::size_t i = keys; i < columns.size(); ++i) {
    if (!set.empty()) set += ", ";
    set += columns[i] + " = excluded." + columns[i];
  }
  return " ON CONFLICT (" + joined(columns, 0, keys, "", "") + ") DO " +
         (set.empty() ? "NOTHING" : "UPDATE SET " + set);
}

class SqliteWriter final : public TableWriter::Backend {
 public:
  SqliteWriter(soci::session& sql, const std::string& table,
               const std::vector<std::string>& columns, std::size_t keys)
      : statement_(sql, insert_text(table, columns, keys).c_str()) {}

  void Set(std::size_t column, std::string_view text) override {
    statement_.Bind(static_cast<int>(column) + 1, text);
  }
  void Set(std::size_t column, double value) override {
    statement_.Bind(static_cast<int>(column) + 1, value);
  }
  void SetNull(std::size_t column) override { statement_.BindNull(static_cast<int>(column) + 1); }
  void AddRow() override { statement_.Step(); }
  void Finish() override {}

 private:
  static std::string insert_text(const std::string& table, const std::vector<std::string>& columns,
                                 std::size_t keys) {
    std::string values;
    for (std::size_t i = 1; i <= columns.size(); ++i) {
      values += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    return "INSERT INTO " + table + " (" + joined(columns, 0, columns.size(), "", "") +
           ") VALUES (" + values + ")" + conflict_clause(columns, keys);
  }

  SqliteStatement statement_;
};

// COPY's text format: columns separated by tabs, rows by newlines, NULL as \N.
class PgCopyWriter final : public TableWriter::Backend {
 public:
  PgCopyWriter(soci::session& sql, const std::string& table,
               const std::vector<std::string>& columns, std::size_t keys)
      : conn_(PgConnectionOf(sql)),
        table_(table),
        columns_(columns),
        keys_(keys),
        staging_(keys > 0 ? "ped_rows_" + table : table),
        values_(columns.size(), "\\N") {}

  void Set(std::size_t column, std::string_view text) override {
    std::string& out = values_.at(column);
    out.clear();
    for (const char c : text) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
      }
    }
  }
  void Set(std::size_t column, double value) override {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    values_.at(column).assign(buffer, result.ptr);
  }
  void SetNull(std::size_t column) override { values_.at(column) = "\\N"; }

  void AddRow() override {
    for (std::size_t i = 0; i < values_.size(); ++i) {
      if (i > 0) buffer_ += '\t';
      buffer_ += values_[i];
    }
    buffer_ += '\n';
    if (buffer_.size() >= kBlock) flush();
  }

  void Finish() override {
    flush();
    if (keys_ == 0 || !staged_) return;
    const std::string names = joined(columns_, 0, columns_.size(), "", "");
    exec("INSERT INTO " + table_ + " (" + names + ") SELECT " + names + " FROM " + staging_ +
         conflict_clause(columns_, keys_));
    exec("DROP TABLE " + staging_);
    staged_ = false;
  }

 private:
  static constexpr std::size_t kBlock = 4u << 20;

  void exec(const std::string& text) {
    PGresult* result = PQexec(conn_, text.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) ThrowPgError(conn_, result, "write");
    PQclear(result);
  }

  void flush() {
    if (buffer_.empty()) return;
    if (keys_ > 0 && !staged_) {
      exec("CREATE TEMPORARY TABLE " + staging_ + " (LIKE " + table_ + ") ON COMMIT DROP");
      staged_ = true;
    }
    PGresult* result = PQexec(conn_, ("COPY " + staging_ + " (" +
                                      joined(columns_, 0, columns_.size(), "", "") +
                                      ") FROM STDIN")
                                         .c_str());
    if (PQresultStatus(result) != PGRES_COPY_IN) ThrowPgError(conn_, result, "copy");
    PQclear(result);
    const bool sent = PQputCopyData(conn_, buffer_.data(), static_cast<int>(buffer_.size())) == 1;
    buffer_.clear();
    if (PQputCopyEnd(conn_, sent ? nullptr : "envio interrompido") != 1)
      ThrowPgError(conn_, nullptr, "copy");
    result = PQgetResult(conn_);
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok) {
      while (PGresult* more = PQgetResult(conn_)) PQclear(more);
      ThrowPgError(conn_, result, "copy");
    }
    PQclear(result);
    while (PGresult* more = PQgetResult(conn_)) PQclear(more);
  }

  PGconn* conn_;
  std::string table_;
  std::vector<std::string> columns_;
  std::size_t keys_;
  std::string staging_;
  std::vector<std::string> values_;  // each column's current value in COPY's text form
  std::string buffer_;
  bool staged_ = false;
};

}  // namespace

TableWriter::TableWriter(soci::session& sql, const std::string& table,
                         const std::vector<std::string>& columns, std::size_t key_columns) {
  if (EngineOf(sql) == appserver::Engine::Postgresql) {
    engine_ = std::make_unique<PgCopyWriter>(sql, table, columns, key_columns);
  } else {
    engine_ = std::make_unique<SqliteWriter>(sql, table, columns, key_columns);
  }
}

TableWriter::~TableWriter() = default;

void TableWriter::Set(std::size_t column, std::string_view text) { engine_->Set(column, text); }
void TableWriter::Set(std::size_t column, double value) { engine_->Set(column, value); }
void TableWriter::SetNull(std::size_t column) { engine_->SetNull(column); }
void TableWriter::AddRow() { engine_->AddRow(); }
void TableWriter::Finish() { engine_->Finish(); }

}  // namespace appserver
