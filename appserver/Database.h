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

// A session with write-ahead logging, a 5 s busy timeout and foreign keys on.
std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url);

// Creates the tables that are missing; safe to run on an existing database.
void ApplySchema(soci::session& sql);

// BEGIN IMMEDIATE ... COMMIT, rolled back when left without Commit(). Writers take the write
// lock at the start, so a transaction that read first cannot fail on upgrading its lock; the
// busy timeout makes a second writer wait instead.
class WriteTransaction {
 public:
  explicit WriteTransaction(soci::session& sql);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;
  void Commit();

 private:
  soci::session& sql_;
  bool open_ = true;
};

}  // namespace appserver
