#pragma once
// Copies of an SQLite database taken while servers serve it, putting one back while none does,
// and the lock by which a restore tells whether a server has the file open.

#include <cstddef>
#include <string>

#include "appserver/Database.h"

namespace appserver {

// Held by every server of an SQLite file for as long as it serves it: a shared flock on
// "FILE.lock" beside the database. A restore takes it exclusively, so it never replaces a file a
// server is using, and a server does not start on a file being restored. Nothing on PostgreSQL.
class DatabaseLock {
 public:
  enum class Kind { Serving, Restoring };
  // EInvalidOperation with the reason when the lock is held the other way.
  DatabaseLock(const DbUrl& db, Kind kind);
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock file of an SQLite database.
std::string LockPathOf(const std::string& database_file);

// A consistent copy of the database as it was when the copy began (SQLite's VACUUM INTO), while
// servers write on: created with mode 0600, checked with PRAGMA integrity_check, and put in
// place under `target` only when whole. Refuses an existing target, and PostgreSQL, whose own
// tools (pg_dump) make its copies.
void BackupDatabase(const DbUrl& db, const std::string& target);

// Puts the copy `source` (checked first) in place of the database while no server has it open.
// An existing database is kept beside it as "FILE.YYYYMMDDHHMMSS.bak" (returned; empty when
// there was none), with its owner and mode given to the restored file.
std::string RestoreDatabase(const DbUrl& db, const std::string& source);

// The nightly copy: "ped-YYYYMMDD-HHMMSS.db" in `dir` (created, mode 0700, when missing); of the
// copies of that form, the newest `keep` stay. The copy's path.
std::string NightlyBackup(const DbUrl& db, const std::string& dir, std::size_t keep);

}  // namespace appserver
