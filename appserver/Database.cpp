#include "appserver/Database.h"

#include <libpq-fe.h>
#include <soci/postgresql/soci-postgresql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include "db/Schema.h"
#include "platform/Exceptions.h"

namespace appserver {

namespace {

// Long enough for any write of another process; a save should never fail behind one.
constexpr int kBusyTimeoutS = 30;

sqlite_api::sqlite3* connection_of(soci::session& sql) {
  return static_cast<soci::sqlite3_session_backend*>(sql.get_backend())->conn_;
}

PGconn* pg_connection_of(soci::session& sql) {
  return static_cast<soci::postgresql_session_backend*>(sql.get_backend())->conn_;
}

// The one key every server takes while it applies the schema, so that two servers starting at
// once do not both create a table.
constexpr long long kSchemaLockKey = 0x50454430353930;  // "PED0590"

// Runs a text of several statements on PostgreSQL.
void pg_exec(PGconn* conn, const std::string& text) {
  PGresult* result = PQexec(conn, text.c_str());
  const ExecStatusType status = PQresultStatus(result);
  std::string message = PQresultErrorMessage(result);
  PQclear(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    PGresult* rollback = PQexec(conn, "ROLLBACK");
    PQclear(rollback);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    throw vcl::EDatabaseError("Falha ao criar o esquema do banco: " + message);
  }
}

bool is_postgresql_url(const std::string& url) {
  return url.starts_with("postgresql:") || url.starts_with("postgres:");
}

// SOCI splits the SQLite connection string at blanks unless the value is quoted.
std::string sqlite_quoted(const std::string& value) {
  std::string quoted;
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

std::string pg_quoted(const char* value) {
  const std::string text(value);
  if (!text.empty() && text.find_first_of(" '\\") == std::string::npos) return text;
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// libpq's parameters as its key=value text, in libpq's order; the password only when asked.
std::string conninfo_text(const PQconninfoOption* options, bool with_password) {
  std::string text;
  for (const PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (o->val == nullptr) continue;
    if (!with_password && std::string_view(o->keyword) == "password") continue;
    if (!text.empty()) text += ' ';
    text += std::string(o->keyword) + "=" + pg_quoted(o->val);
  }
  return text;
}

long long count_of(soci::session& sql, const std::string& text) {
  long long n = 0;
  sql << text, soci::into(n);
  return n;
}

std::string table_count_query(soci::session& sql, const char* table) {
  const std::string where = table ? std::string(" AND upper(name) = '") + table + "'" : "";
  if (EngineOf(sql) == Engine::Sqlite)
    return "SELECT count(*) FROM sqlite_master WHERE type = 'table'" + where;
  const std::string pg_where = table ? std::string(" AND upper(table_name) = '") + table + "'" : "";
  return "SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()" +
         pg_where;
}

}  // namespace

// The writers of one database file in this process, let in one at a time in the order they
// came. SQLite's own busy wait polls: a writer that keeps coming back (a long registration run
// again and again) can take the lock each time before the others wake up, and they fail after
// the busy timeout. Here a short save waits for the write under way and the ones queued before
// it, never longer.
class WriterQueue {
 public:
  void Enter() {
    std::unique_lock lock(mutex_);
    if (busy_ && owner_ == std::this_thread::get_id())
      throw vcl::EInvalidOperation("Transação de escrita aberta dentro de outra no mesmo banco.");
    const std::uint64_t ticket = next_++;
    queue_.push_back(ticket);
    const bool turn = changed_.wait_for(lock, std::chrono::seconds(kBusyTimeoutS), [&] {
      return !busy_ && queue_.front() == ticket;
    });
    if (!turn) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), ticket));
      changed_.notify_all();
      throw vcl::EDatabaseError("O banco de dados está ocupado por outra gravação há mais de " +
                                std::to_string(kBusyTimeoutS) + " segundos.");
    }
    queue_.pop_front();
    busy_ = true;
    owner_ = std::this_thread::get_id();
  }

  void Leave() {
    std::lock_guard lock(mutex_);
    busy_ = false;
    owner_ = {};
    changed_.notify_all();
  }

  // The queue of the file the session has open, shared by every session of this process on
  // it, as SQLite shares its locks per file. Kept while a transaction holds it.
  static std::shared_ptr<WriterQueue> Of(soci::session& sql) {
    const char* name = sqlite_api::sqlite3_db_filename(connection_of(sql), "main");
    struct stat st {};
    const std::pair<dev_t, ino_t> key =
        name && ::stat(name, &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair<dev_t, ino_t>{};
    static std::mutex registry_mutex;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<WriterQueue>> registry;
    std::lock_guard lock(registry_mutex);
    std::weak_ptr<WriterQueue>& slot = registry[key];
    std::shared_ptr<WriterQueue> queue = slot.lock();
    if (!queue) {
      std::erase_if(registry, [](const auto& entry) { return entry.second.expired(); });
      queue = std::make_shared<WriterQueue>();
      registry[key] = queue;
    }
    return queue;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint64_t> queue_;
  std::uint64_t next_ = 0;
  bool busy_ = false;
  std::thread::id owner_;
};

DbUrl ParseDbUrl(const std::string& url) {
  if (is_postgresql_url(url)) {
    // "postgresql://..." is a libpq URI as it stands; "postgresql:key=value ..." a conninfo.
    std::string text = url;
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
      text = url.substr(url.find(':') + 1);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
    if (options == nullptr) {
      const std::string detail = error ? error : "?";
      PQfreemem(error);
      throw vcl::EDatabaseError("Endereço PostgreSQL inválido em --db: " + detail);
    }
    // SOCI reads its connection text as key=value pairs and mangles a URI, so libpq's own
    // reading of either form is handed on in that one form.
    std::string location = conninfo_text(options, true);
    PQconninfoFree(options);
    return DbUrl{std::move(location), Engine::Postgresql};
  }
  std::string path = url;
  if (url.starts_with("sqlite:")) {
    path = url.substr(7);
  } else if (const auto colon = url.find(':'); colon != std::string::npos && colon > 1 &&
                                               url.find('/') > colon) {
    throw vcl::EDatabaseError("Tipo de banco não suportado: " + url.substr(0, colon) + ".");
  }
  if (path.empty()) throw vcl::EDatabaseError("Informe o arquivo do banco de dados (--db).");
  return DbUrl{std::filesystem::absolute(path).lexically_normal().string(), Engine::Sqlite};
}

std::string PublicUrl(const DbUrl& url) {
  if (url.engine == Engine::Sqlite) return "sqlite:" + url.location;
  PQconninfoOption* options = PQconninfoParse(url.location.c_str(), nullptr);
  std::string text = conninfo_text(options, false);
  PQconninfoFree(options);
  return "postgresql:" + text;
}

Engine EngineOf(soci::session& sql) {
  return sql.get_backend_name() == "postgresql" ? Engine::Postgresql : Engine::Sqlite;
}

void ConfigureSqlite() {
  // Both answer SQLITE_MISUSE once SQLite has started; it then keeps its serialized default.
  sqlite_api::sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
  sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url) {
  std::unique_ptr<soci::session> sql;
  if (url.engine == Engine::Postgresql) {
    try {
      sql = std::make_unique<soci::session>(soci::postgresql, url.location);
    } catch (const soci::soci_error& e) {
      throw vcl::EDatabaseError("Não foi possível abrir o banco " + PublicUrl(url) + ": " +
                                e.get_error_message());
    }
    // A writer waits for another server's write as long as a SQLite writer would.
    *sql << "SET lock_timeout = '" + std::to_string(kBusyTimeoutS) + "s'";
    *sql << "SET client_min_messages = warning";
    *sql << "SET extra_float_digits = 3";
    *sql << "SET application_name = 'ped-appserver'";
    return sql;
  }
  // The file holds password hashes: created for its owner alone. SQLite gives its -wal and -shm
  // files the mode of the database file.
  if (!std::filesystem::exists(url.location)) {
    const int fd = ::open(url.location.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  try {
    sql = std::make_unique<soci::session>(
        soci::sqlite3, "db=\"" + sqlite_quoted(url.location) + "\" timeout=" +
                           std::to_string(kBusyTimeoutS));
  } catch (const soci::soci_error& e) {
    throw vcl::EDatabaseError("Não foi possível abrir o banco " + url.location + ": " + e.what());
  }
  // journal_mode answers with a row; read it so the statement completes.
  std::string mode;
  *sql << "PRAGMA journal_mode = WAL", soci::into(mode);
  *sql << "PRAGMA foreign_keys = ON";
  *sql << "PRAGMA synchronous = NORMAL";
  return sql;
}

std::unique_ptr<soci::session> OpenSideReader(soci::session& writer) {
  if (EngineOf(writer) == Engine::Postgresql) return nullptr;
  const char* name = sqlite_api::sqlite3_db_filename(connection_of(writer), "main");
  if (name == nullptr || *name == '\0') return nullptr;  // a database of no file
  return OpenDatabase(DbUrl{name, Engine::Sqlite});
}

void ApplySchema(soci::session& sql) {
  if (EngineOf(sql) == Engine::Postgresql) {
    pg_exec(pg_connection_of(sql), "BEGIN; SELECT pg_advisory_xact_lock(" +
                                       std::to_string(kSchemaLockKey) + "); " +
                                       std::string(db::PostgresqlSchema()) + "; COMMIT");
    return;
  }
  const std::string text(db::SqliteSchema());
  char* error = nullptr;
  if (sqlite_api::sqlite3_exec(connection_of(sql), text.c_str(), nullptr, nullptr, &error) !=
      SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite_api::sqlite3_free(error);
    throw vcl::EDatabaseError("Falha ao criar o esquema do banco: " + message);
  }
}

bool DatabaseIsEmpty(const DbUrl& url) {
  if (url.engine == Engine::Sqlite)
    return !std::filesystem::exists(url.location) || std::filesystem::file_size(url.location) == 0;
  auto sql = OpenDatabase(url);
  return count_of(*sql, table_count_query(*sql, nullptr)) == 0;
}

bool HasSchema(const DbUrl& url) {
  if (url.engine == Engine::Sqlite && !std::filesystem::exists(url.location)) return false;
  auto sql = OpenDatabase(url);
  return count_of(*sql, table_count_query(*sql, "OPERADOR")) > 0;
}

bool IsTransactionConflict(const std::exception& e) {
  if (dynamic_cast<const ETransactionConflict*>(&e)) return true;
  const auto* pg = dynamic_cast<const soci::postgresql_soci_error*>(&e);
  // serialization_failure, deadlock_detected
  return pg != nullptr && (pg->sqlstate() == "40001" || pg->sqlstate() == "40P01");
}

WriteTransaction::WriteTransaction(soci::session& sql) : sql_(sql) {
  if (EngineOf(sql) == Engine::Postgresql) {
    sql_ << "BEGIN ISOLATION LEVEL SERIALIZABLE";
    return;
  }
  queue_ = WriterQueue::Of(sql);
  queue_->Enter();
  try {
    sql_ << "BEGIN IMMEDIATE";
  } catch (...) {
    queue_->Leave();
    throw;
  }
}

WriteTransaction::~WriteTransaction() {
  if (!open_) return;
  try {
    sql_ << "ROLLBACK";
  } catch (const std::exception& e) {
    spdlog::error("rollback failed: {}", e.what());
  }
  if (queue_) queue_->Leave();
}

void WriteTransaction::Commit() {
  // PostgreSQL ends the transaction even when COMMIT fails (a conflict found at commit): there is
  // nothing left to roll back. SQLite keeps it open on a failed COMMIT.
  if (EngineOf(sql_) == Engine::Postgresql) open_ = false;
  sql_ << "COMMIT";
  open_ = false;
  if (queue_) queue_->Leave();
}

}  // namespace appserver
