/*
 * Runs one prepared statement through libpq on the connection that a SOCI session already holds,
 * so it shares that session's transaction. The constructor rewrites the placeholders and prepares
 * the text; the Bind calls only store texts and null flags, and the first Step sends them. Later
 * Steps move row_ through the result in memory, which is where the column readers look. Reset
 * drops the result but keeps the bindings, so a caller may change one parameter and step again; a
 * binding changed while a result is open has no effect until then.
 */
#include "appserver/PgStatement.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>

#include <atomic>
#include <charconv>
#include <cstdlib>

#include "appserver/Database.h"
#include "platform/Exceptions.h"

namespace appserver {
namespace {

// ?N becomes $N outside quoted text; the highest N is the number of parameters.
std::string dollar_parameters(std::string_view text, int& count) {
  std::string out;
  out.reserve(text.size());
  char quote = 0;
  count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled quote inside a literal closes it and opens it again at once, so the text after
    // 'it''s is still taken as quoted.
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      int n = 0;
      const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + text.size(), n);
      out += '$';
      out.append(text.data() + i + 1, end);
      // Counts the highest number, not the occurrences: "?2, ?1, ?2" needs two parameters.
      if (n > count) count = n;
      // Leaves i on the last digit, since the loop's own increment steps past it: for "?12," the
      // next character seen is the comma.
      i = static_cast<std::size_t>(end - text.data()) - 1;
      continue;
    }
    out += c;
  }
  return out;
}

// Prepared statements live as long as the session: each gets a name no other has used.
std::string next_name() {
  // Shared by every session of the process, and atomic so that threads preparing at once still get
  // different names.
  static std::atomic<unsigned long long> counter{0};
  return "ped_row_" + std::to_string(++counter);
}

}  // namespace

pg_conn* PgConnectionOf(soci::session& sql) {
  return static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
}

void ThrowPgError(pg_conn* conn, pg_result* result, const char* what) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  // The SQLSTATE text belongs to the result, so it is copied before PQclear frees it.
  const std::string code = state ? state : "";
  if (result) PQclear(result);
  const std::string text = std::string("PostgreSQL (") + what + "): " + message;
  if (code == "40001" || code == "40P01") throw ETransactionConflict(text);
  throw vcl::EDatabaseError(text);
}

PgStatement::PgStatement(soci::session& sql, const char* text)
    : conn_(PgConnectionOf(sql)), name_(next_name()) {
  int count = 0;
  const std::string statement = dollar_parameters(text, count);
  values_.resize(static_cast<std::size_t>(count));
  // Each parameter starts as null, so one that is never bound is sent as NULL.
  null_.assign(static_cast<std::size_t>(count), 1);
  PGresult* result = PQprepare(conn_, name_.c_str(), statement.c_str(), count, nullptr);
  // ThrowPgError frees the result and does not return. The destructor does not run for a
  // constructor that throws, so no DEALLOCATE follows a failed prepare.
  if (PQresultStatus(result) != PGRES_COMMAND_OK) ThrowPgError(conn_, result, "prepare");
  PQclear(result);
}

PgStatement::~PgStatement() {
  Reset();
  // A failed transaction refuses every command until it is rolled back: the name is then left to
  // the session, which no other statement will ask for.
  if (PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
  PGresult* result = PQexec(conn_, ("DEALLOCATE " + name_).c_str());
  PQclear(result);
}

std::string& PgStatement::slot(int index) {
  // Parameters count from 1 as in the SQL text, while the vectors count from 0.
  if (index < 1 || static_cast<std::size_t>(index) > values_.size())
    throw vcl::EInvalidOperation("parameter " + std::to_string(index) + " out of range");
  null_[static_cast<std::size_t>(index - 1)] = 0;
  return values_[static_cast<std::size_t>(index - 1)];
}

void PgStatement::Bind(int index, std::string_view text) { slot(index).assign(text); }

void PgStatement::Bind(int index, double value) {
  // The shortest text that reads back as the same double.
  char buffer[32];
  // to_chars writes no terminating zero; result.ptr marks where the text ends.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  slot(index).assign(buffer, result.ptr);
}

void PgStatement::BindNull(int index) {
  // Called for its range check; it also marks the parameter as set, so the null flag has to be
  // written after it.
  slot(index);
  null_[static_cast<std::size_t>(index - 1)] = 1;
}

void PgStatement::BindInteger(int index, long long value) { slot(index) = std::to_string(value); }

// bytea travels in its text form, hexadecimal.
void PgStatement::BindBlob(int index, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string& out = slot(index);
  out.clear();
  out.reserve(2 + 2 * bytes.size());
  out += "\\x";
  for (const char c : bytes) {
    // Without the unsigned cast a byte above 127 could be negative and index outside kHex. Byte
    // 175 gives 10 and 15, written "af".
    const auto b = static_cast<unsigned char>(c);
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
}

void PgStatement::execute() {
  std::vector<const char*> values(values_.size());
  // The pointers borrow the strings in values_ and are used just for this call; a null pointer is
  // how libpq is told NULL.
  for (std::size_t i = 0; i < values_.size(); ++i) values[i] = null_[i] ? nullptr : values_[i].c_str();
  PGresult* result = PQexecPrepared(conn_, name_.c_str(), static_cast<int>(values.size()),
                                    values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) ThrowPgError(conn_, result, "step");
  // Stored only once the status is good: a failed result has been freed by ThrowPgError and must
  // not be cleared again by Reset.
  result_ = result;
  rows_ = PQntuples(result);
  row_ = -1;
}

bool PgStatement::Step() {
  // No result means not yet executed. An INSERT runs here and returns false, having no rows. The
  // end of the rows also resets, so one more Step after false executes the statement again.
  if (result_ == nullptr) execute();
  if (++row_ < rows_) return true;
  Reset();
  return false;
}

void PgStatement::Reset() {
  if (result_) PQclear(result_);
  result_ = nullptr;
  row_ = -1;
  rows_ = 0;
}

std::string_view PgStatement::Text(int column) const {
  // The view points into the result: it ends with Reset, with the Step that returns false, or with
  // the statement. Copy what must last longer.
  return {PQgetvalue(result_, row_, column),
          static_cast<std::size_t>(PQgetlength(result_, row_, column))};
}

double PgStatement::Double(int column) const {
  // libpq gives an empty string for NULL, which reads as 0 here and in Integer; IsNull tells the
  // two apart.
  return std::strtod(PQgetvalue(result_, row_, column), nullptr);
}

long long PgStatement::Integer(int column) const {
  return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
}

bool PgStatement::IsNull(int column) const { return PQgetisnull(result_, row_, column) != 0; }

std::string PgStatement::Blob(int column) const {
  const std::string_view text = Text(column);
  // An empty bytea is "\x" and passes; a NULL column reads as empty text and throws.
  if (!text.starts_with("\\x") || text.size() % 2 != 0) {
    throw vcl::EDatabaseError("PostgreSQL: bytea fora do formato hexadecimal.");
  }
  const auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw vcl::EDatabaseError("PostgreSQL: bytea fora do formato hexadecimal.");
  };
  std::string out;
  out.reserve(text.size() / 2 - 1);
  for (std::size_t i = 2; i < text.size(); i += 2) {
    out += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
  }
  return out;
}

}  // namespace appserver
