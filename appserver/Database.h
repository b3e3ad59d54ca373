#pragma once
// Opening the server's database: URL parsing, connection settings, schema.

#include <memory>
#include <string>

namespace soci {
class session;
}

namespace appserver {

// Only SQLite is served for now; "sqlite:PATH" or a bare file path.
struct DbUrl {
  std::string path;  // absolute
};

// Throws vcl::EDatabaseError with a Portuguese message for an unsupported or empty URL.
DbUrl ParseDbUrl(const std::string& url);
std::string SqliteUrl(const std::string& path);  // "sqlite:" + absolute path

// A session with write-ahead logging, a 30 s busy timeout and foreign keys on. A database file
// that does not exist yet is created readable by its owner alone (mode 0600).
std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url);

// Creates the tables that are missing; safe to run on an existing database.
void ApplySchema(soci::session& sql);

class WriterQueue;

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit(). Writers take the write
// lock at the start, so a transaction that read first cannot fail on upgrading its lock. The
// writers of this process on one file queue first and are let in one at a time in their order,
// so none waits longer than the writes ahead of it (another process's writers are waited for by
// the busy timeout). A transaction may not be opened inside another on the same file.
class WriteTransaction {
 public:
  explicit WriteTransaction(soci::session& sql);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  soci::session& sql_;
  std::shared_ptr<WriterQueue> queue_;
  bool open_ = true;
};

}  // namespace appserver
