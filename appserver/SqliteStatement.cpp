/*
 * Runs one prepared SQLite statement directly on the connection that a SOCI session already holds.
 * The usual cycle is to bind, call Step until it returns false, then bind again, since the end of
 * the rows resets the statement. Texts and blobs travel as pointers in both directions, so the
 * caller keeps bound buffers alive and uses column views before the next Step. Errors go through
 * fail, which reads the message from the connection.
 */
#include "appserver/SqliteStatement.h"

#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <string>

#include "platform/Exceptions.h"

namespace appserver {

using namespace sqlite_api;

// The cast is unchecked, so the session must be an SQLite one; PrepareRowStatement tests the
// engine first. The connection is borrowed and never closed here. If preparing fails the
// destructor does not run, but SQLite then leaves the statement null and there is nothing to
// release.
SqliteStatement::SqliteStatement(soci::session& sql, const char* text)
    : db_(static_cast<soci::sqlite3_session_backend*>(sql.get_backend())->conn_) {
  if (sqlite3_prepare_v2(db_, text, -1, &statement_, nullptr) != SQLITE_OK) fail("prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

// The message belongs to the connection's most recent call, so this must run before another SQLite
// call replaces it.
void SqliteStatement::fail(const char* what) const {
  throw vcl::EDatabaseError(std::string("SQLite (") + what + "): " + sqlite3_errmsg(db_));
}

// SQLITE_STATIC makes SQLite keep the pointer instead of a copy. A view whose data() is null binds
// NULL, not an empty text. Binding while rows are still being read is an error: finish the rows or
// call Reset first.
void SqliteStatement::Bind(int index, std::string_view text) {
  if (sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    fail("bind");
  }
}

void SqliteStatement::Bind(int index, double value) {
  if (sqlite3_bind_double(statement_, index, value) != SQLITE_OK) fail("bind");
}

void SqliteStatement::BindNull(int index) {
  if (sqlite3_bind_null(statement_, index) != SQLITE_OK) fail("bind");
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    // Resetting at once ends the statement's hold on the database and allows new values to be
    // bound.
    sqlite3_reset(statement_);
    return false;
  }
  // The error code comes with the reset; the message is the connection's.
  sqlite3_reset(statement_);
  fail("step");
}

void SqliteStatement::BindInteger(int index, long long value) {
  if (sqlite3_bind_int64(statement_, index, value) != SQLITE_OK) fail("bind");
}

void SqliteStatement::BindBlob(int index, std::string_view bytes) {
  if (sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                        SQLITE_STATIC) != SQLITE_OK) {
    fail("bind");
  }
}

// An empty blob and NULL both come back as an empty view; IsNull tells them apart.
std::string_view SqliteStatement::Blob(int column) const {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  if (bytes == nullptr) return {};
  return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// The result is ignored because sqlite3_reset repeats the error of the last step, which Step has
// already raised.
void SqliteStatement::Reset() { sqlite3_reset(statement_); }

std::string_view SqliteStatement::Text(int column) const {
  // The text is fetched before its length because the fetch may convert the value, a number for
  // example, and the byte count must describe the converted form.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

// SQLite converts as needed and gives 0 for NULL, so use IsNull where the difference matters;
// Integer behaves alike.
double SqliteStatement::Double(int column) const { return sqlite3_column_double(statement_, column); }

long long SqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

// SQLite gives no text for NULL, nor for an empty blob or when out of memory: only then is the
// type asked for.
std::optional<std::string_view> SqliteStatement::TextOrNull(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) {
    if (sqlite3_column_type(statement_, column) == SQLITE_NULL) return std::nullopt;
    // Without this check, a read that ran out of memory would pass for an empty text.
    if (sqlite3_errcode(db_) == SQLITE_NOMEM) fail("read");
    return std::string_view{};
  }
  return std::string_view{text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

// Numbers and NULL give false. Ask before Text reads the column, since SQLite leaves the type
// undefined after a conversion.
bool SqliteStatement::IsText(int column) const {
  const int type = sqlite3_column_type(statement_, column);
  return type == SQLITE_TEXT || type == SQLITE_BLOB;
}

}  // namespace appserver
