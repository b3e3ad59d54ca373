#pragma once
// Opening the server's database: URL parsing, connection settings, schema, write transactions.

#include <memory>
#include <string>

#include "platform/Exceptions.h"

namespace soci {
class session;
}

namespace appserver {

enum class Engine { Sqlite, Postgresql };

// "sqlite:PATH" or a bare file path; "postgresql://..." (a libpq URI) or "postgresql:KEY=VALUE
// ..." (a libpq connection text), "postgres" standing for "postgresql" in both.
struct DbUrl {
  std::string location;  // SQLite: the absolute file path; PostgreSQL: libpq's connection text
  Engine engine = Engine::Sqlite;
};

// Throws vcl::EDatabaseError with a Portuguese message for an unsupported or empty URL.
DbUrl ParseDbUrl(const std::string& url);
// The URL as the session file and the log name it: "sqlite:" + absolute path, or "postgresql:"
// with libpq's parameters, the password left out (a client finds it in its own ~/.pgpass).
std::string PublicUrl(const DbUrl& url);

Engine EngineOf(soci::session& sql);

// Tells SQLite, before its first use in the process, that each of its connections is used by
// one thread at a time, as the server uses them (a connection's session is served by one pool
// thread from the login on; the price run's readers each have a connection of their own): no
// mutex per connection, no memory statistics. Does nothing once SQLite has started.
void ConfigureSqlite();

// SQLite: write-ahead logging, a 30 s busy timeout and foreign keys on; a database file that does
// not exist yet is created readable by its owner alone (mode 0600). PostgreSQL: a 30 s lock
// timeout, notices left out of standard error, numbers in their exact text form.
std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url);

// SQLite: a second session on the file of `writer`, for reads that run beside the writer's
// transaction on another thread; it sees what was committed when its own first read ran. Null
// on PostgreSQL, where a transaction's reads and writes go through its one session.
std::unique_ptr<soci::session> OpenSideReader(soci::session& writer);

// Creates the tables that are missing; safe to run on an existing database, by several servers
// at once.
void ApplySchema(soci::session& sql);

// True when the database holds no table yet (a new SQLite file, an empty PostgreSQL database).
bool DatabaseIsEmpty(const DbUrl& url);
// True when the module's tables are there.
bool HasSchema(const DbUrl& url);

// A write transaction that lost a race against another one (PostgreSQL: a serialization failure
// or a deadlock). Nothing of it was stored; the whole method may run again.
class ETransactionConflict : public vcl::EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

// Whether `e` tells of such a lost race (ETransactionConflict, or SOCI's error of PostgreSQL with
// SQLSTATE 40001 or 40P01).
bool IsTransactionConflict(const std::exception& e);

class WriterQueue;

// All the writes of a method, stored together or not at all: rolled back when left without
// Commit(). A transaction may not be opened inside another on the same database.
//
// SQLite: BEGIN IMMEDIATE ... COMMIT. Writers take the write lock at the start, so a transaction
// that read first cannot fail on upgrading its lock. The writers of this process on one file
// queue first and are let in one at a time in their order, so none waits longer than the writes
// ahead of it (another process's writers are waited for by the busy timeout).
//
// PostgreSQL: a SERIALIZABLE transaction. Writers of every server run at once; when two of them
// touch the same rows so that no order of the two would give what they saw, one fails with
// ETransactionConflict and the server runs its method again (RemoteDataModule), so every
// method behaves as if the writers had run one after the other, as on SQLite.
class WriteTransaction {
 public:
  explicit WriteTransaction(soci::session& sql);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  soci::session& sql_;
  std::shared_ptr<WriterQueue> queue_;  // SQLite only
  bool open_ = true;
};

}  // namespace appserver
