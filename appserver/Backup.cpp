/*
 * Copies an SQLite database while it is in use, puts a copy back in its place, and keeps a
 * rotating set of timed copies. Backup and restore both build the new file under a temporary name
 * in the destination's folder, sync it, and only then give it its final name, so a half-written
 * file does not appear there. Servers and restores exclude each other through a lock on a separate
 * file, which a backup does not take. Errors are thrown as exceptions with messages for the
 * operator; other engines are refused with a pointer to their own tools.
 */
#include "appserver/Backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"

namespace appserver {

namespace {

namespace fs = std::filesystem;

const char* const kPostgresBackup =
    "Em PostgreSQL a cópia é feita pelas ferramentas do próprio banco: pg_dump -Fc para copiar e "
    "pg_restore para restaurar (veja \"Cópias de segurança\" em docs/server.md).";

// Reads errno when called, so no call that may change errno can come between the failure and this.
std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno) + ".";
}

void require_sqlite(const DbUrl& db) {
  if (db.engine != Engine::Sqlite) throw vcl::EInvalidOperation(kPostgresBackup);
}

// A raw SQLite connection, closed on leaving.
class Connection {
 public:
  Connection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "sem memória";
      // A failed open usually still hands back a handle that must be closed, and the destructor
      // does not run when the constructor throws. The message is copied first because it belongs
      // to the handle.
      sqlite3_close(db_);
      db_ = nullptr;
      throw vcl::EDatabaseError("Não foi possível abrir o banco " + path + ": " + reason + ".");
    }
    // Statements wait up to 30000 ms for another connection's lock before they fail as busy.
    sqlite3_busy_timeout(db_, 30000);
  }
  ~Connection() { sqlite3_close(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs `sql` with `text` bound to ?1 (when given); the first column of each row.
  std::vector<std::string> Rows(const std::string& sql, const std::string* text = nullptr) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(st);
    if (text != nullptr) sqlite3_bind_text(st, 1, text->c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> rows;
    int rc = 0;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const unsigned char* value = sqlite3_column_text(st, 0);
      // An SQL NULL comes out as an empty string, so it cannot be told from empty text.
      rows.emplace_back(value != nullptr ? reinterpret_cast<const char*>(value) : "");
    }
    // The loop ends on completion or on an error; without this test an error midway would pass for
    // a short result.
    if (rc != SQLITE_DONE) fail(st);
    sqlite3_finalize(st);
    return rows;
  }

 private:
  [[noreturn]] void fail(sqlite3_stmt* st) {
    // The text is copied before the statement is finalized, since SQLite's message buffer may be
    // overwritten by later calls.
    const std::string reason = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    throw vcl::EDatabaseError("Erro do SQLite: " + reason + ".");
  }
  sqlite3* db_ = nullptr;
};

// A file made beside its final place, removed unless it was put there.
class PendingFile {
 public:
  // The temporary file shares the final path's folder because link() and rename() work only within
  // one filesystem. For "x.db" the template is ".x.db.XXXXXX", whose last six characters mkstemp
  // replaces in path_ itself.
  explicit PendingFile(const fs::path& final_path)
      : path_((final_path.parent_path() / ("." + final_path.filename().string() + ".XXXXXX")).string()) {
    // mkstemp creates it exclusively and with mode 0600.
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw vcl::EInvalidOperation(system_error("Não foi possível criar um arquivo em", final_path.parent_path().string()));
    ::close(fd);
  }
  ~PendingFile() {
    if (!placed_) ::unlink(path_.c_str());
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& Path() const { return path_; }
  // Opens the file anew because its content was written through other descriptors; fsync flushes
  // the file's data whichever descriptor wrote it.
  void Sync() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) throw vcl::EInvalidOperation(system_error("Não foi possível gravar", path_));
  }
  // Under `target`, which must not exist: link() never replaces a file.
  void LinkAs(const std::string& target) {
    // placed_ stays false on purpose: after the link the file has two names, and the destructor
    // removes the temporary one while the data lives on under `target`.
    if (::link(path_.c_str(), target.c_str()) != 0) {
      if (errno == EEXIST) throw vcl::EInvalidOperation("O arquivo " + target + " já existe; a cópia não o substitui.");
      throw vcl::EInvalidOperation(system_error("Não foi possível gravar", target));
    }
  }
  // In place of `target`, whatever is there.
  void RenameAs(const std::string& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) throw vcl::EInvalidOperation(system_error("Não foi possível gravar", target));
    // The temporary name is gone after the rename, so the destructor has nothing to remove.
    placed_ = true;
  }

 private:
  std::string path_;
  bool placed_ = false;
};

// Makes a new or changed name in the folder durable, which syncing the file alone does not ensure.
// Best effort: a failure is ignored, as the file is already in place.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A copy that a server could serve: sound, and holding the module's tables.
void check_copy(const std::string& path) {
  Connection copy(path, SQLITE_OPEN_READONLY);
  const std::vector<std::string> result = copy.Rows("PRAGMA integrity_check");
  // A sound database answers with exactly one row, "ok"; otherwise the rows describe problems, and
  // the first is quoted in the error.
  if (result != std::vector<std::string>{"ok"}) {
    throw vcl::EDatabaseError("A cópia " + path + " não passou na verificação de integridade: " +
                              (result.empty() ? std::string("sem resposta") : result.front()) + ".");
  }
  const std::string table = "OPERADOR";
  if (copy.Rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1", &table).empty()) {
    throw vcl::EDatabaseError("O arquivo " + path + " não é um banco do módulo de preços.");
  }
}

std::string local_time(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

// "ped-YYYYMMDD-HHMMSS.db", the names NightlyBackup gives.
bool is_nightly_copy(const std::string& name) {
  // Each '0' in the form stands for any digit and the other characters must match as they are. The
  // length test comes first, so the loop can index both strings alike; it also rules out the
  // longer temporary names of PendingFile.
  constexpr std::string_view kForm = "ped-00000000-000000.db";
  if (name.size() != kForm.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool digit = name[i] >= '0' && name[i] <= '9';
    if (kForm[i] == '0' ? !digit : name[i] != kForm[i]) return false;
  }
  return true;
}

}  // namespace

// The lock has a file of its own because flock follows the open file, not its name: a lock on the
// database itself would move away with it when a restore renames it.
std::string LockPathOf(const std::string& database_file) { return database_file + ".lock"; }

// Servers share the lock, so several can serve one database, while a restore needs it alone.
// Engines other than SQLite take no lock and have no lock file.
DatabaseLock::DatabaseLock(const DbUrl& db, Kind kind) {
  if (db.engine != Engine::Sqlite) return;
  const std::string path = LockPathOf(db.location);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) throw vcl::EInvalidOperation(system_error("Não foi possível abrir o arquivo de trava", path));
  // LOCK_NB makes a conflict fail at once with EWOULDBLOCK instead of waiting for the other holder
  // to finish.
  const int how = (kind == Kind::Serving ? LOCK_SH : LOCK_EX) | LOCK_NB;
  if (::flock(fd_, how) == 0) return;
  // close() may change errno, so the value is saved here and put back below for system_error to
  // read.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (error != EWOULDBLOCK) {
    errno = error;
    throw vcl::EInvalidOperation(system_error("Não foi possível travar o arquivo", path));
  }
  if (kind == Kind::Serving) {
    throw vcl::EInvalidOperation("O banco " + db.location +
                                 " está sendo restaurado; o servidor não o atende até o fim da restauração.");
  }
  throw vcl::EInvalidOperation("O banco " + db.location +
                               " está aberto por um servidor de aplicação; pare-o (systemctl stop "
                               "ped-appserver) antes de restaurar a cópia.");
}

DatabaseLock::~DatabaseLock() {
  // Closing the descriptor releases the lock; the lock file itself stays on disk for the next
  // holder.
  if (fd_ >= 0) ::close(fd_);
}

void BackupDatabase(const DbUrl& db, const std::string& target) {
  require_sqlite(db);
  const fs::path destination = fs::absolute(target);
  // symlink_status does not follow links, so a dangling link at the destination also counts as
  // existing. This test only spares a useless copy: LinkAs refuses again if a file appears
  // meanwhile.
  if (fs::exists(fs::symlink_status(destination))) {
    throw vcl::EInvalidOperation("O arquivo " + destination.string() + " já existe; a cópia não o substitui.");
  }
  if (!fs::exists(db.location)) throw vcl::EDatabaseError("O banco " + db.location + " não existe.");
  PendingFile pending(destination);
  {
    // Read-write without creating: a database in write-ahead mode is read through its -shm.
    Connection source(db.location, SQLITE_OPEN_READWRITE);
    // VACUUM INTO accepts an existing file only when it is empty, as the one mkstemp has just
    // created is.
    const std::string into = pending.Path();
    // One read transaction: the copy is the database as of its start, while writers go on.
    source.Rows("VACUUM INTO ?1", &into);
  }
  pending.Sync();
  // Checked while still under its temporary name: if the check throws, PendingFile deletes the
  // copy and the destination is never created.
  check_copy(pending.Path());
  pending.LinkAs(destination.string());
  sync_folder(destination.parent_path());
  spdlog::info("backup of {} written to {}", db.location, destination.string());
}

// Returns the path where the replaced database was kept, or an empty string when there was none.
// The copy is checked before the lock is taken and before anything is moved, so an unusable one
// leaves the current database as it was.
std::string RestoreDatabase(const DbUrl& db, const std::string& source) {
  require_sqlite(db);
  if (!fs::exists(source)) throw vcl::EInvalidOperation("A cópia " + source + " não existe.");
  check_copy(source);
  const DatabaseLock lock(db, DatabaseLock::Kind::Restoring);
  const fs::path database = db.location;
  PendingFile pending(database);
  // Overwriting must be allowed because PendingFile has already created the target, empty.
  fs::copy_file(source, pending.Path(), fs::copy_options::overwrite_existing);
  ::chmod(pending.Path().c_str(), 0600);
  std::string kept;
  struct stat old {};
  if (::stat(database.c_str(), &old) == 0) {
    // What the old file's write-ahead log still holds goes into it before it is set aside, so
    // the kept file is whole and no log of it is left to be read with the restored one.
    bool checkpointed = true;
    try {
      // The connection is closed at the end of the try block, before the file is renamed below.
      Connection current(database.string(), SQLITE_OPEN_READWRITE);
      current.Rows("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const vcl::Exception& e) {
      // A broken database is what a restore is for: its log goes aside with it, untouched.
      spdlog::warn("the database being replaced could not be checkpointed: {}", e.what());
      checkpointed = false;
    }
    // The restored file takes the old one's owner and mode so that the server's account can still
    // open it. EPERM is tolerated because an unprivileged process may not give files away.
    if (::chown(pending.Path().c_str(), old.st_uid, old.st_gid) != 0 && errno != EPERM) {
      throw vcl::EInvalidOperation(system_error("Não foi possível dar o dono do banco a", pending.Path()));
    }
    ::chmod(pending.Path().c_str(), old.st_mode & 0777);
    kept = database.string() + "." + local_time("%Y%m%d%H%M%S") + ".bak";
    if (::rename(database.c_str(), kept.c_str()) != 0) {
      throw vcl::EInvalidOperation(system_error("Não foi possível guardar o banco atual em", kept));
    }
    if (!checkpointed) ::rename((database.string() + "-wal").c_str(), (kept + "-wal").c_str());
  }
  // Runs even when no database was there, since a log left behind alone would be taken for the
  // restored file's own. A missing file just makes unlink fail, which is ignored.
  for (const char* suffix : {"-wal", "-shm"}) ::unlink((database.string() + suffix).c_str());
  // Synced before the rename, so that after a crash the database's name does not lead to content
  // that never reached the disk.
  pending.Sync();
  pending.RenameAs(database.string());
  sync_folder(database.parent_path());
  spdlog::info("database {} restored from {}{}", database.string(), source,
               kept.empty() ? std::string() : "; the former one kept as " + kept);
  return kept;
}

std::string NightlyBackup(const DbUrl& db, const std::string& dir, std::size_t keep) {
  require_sqlite(db);
  const fs::path folder = dir;
  // Only a folder created here is closed to other users; an existing one keeps its permissions.
  if (!fs::exists(folder)) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  }
  const fs::path copy = folder / ("ped-" + local_time("%Y%m%d-%H%M%S") + ".db");
  // Throws on failure, so old copies are pruned only after a new one has been made and checked.
  BackupDatabase(db, copy.string());

  std::vector<fs::path> copies;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Files with other names are left alone, so copies made by hand in the same folder are neither
    // counted nor removed.
    if (entry.is_regular_file() && is_nightly_copy(entry.path().filename().string()))
      copies.push_back(entry.path());
  }
  // The names sort as their times do: newest first.
  std::sort(copies.begin(), copies.end(), std::greater<>());
  // The copy just made counts towards `keep`: with keep = 3 and five copies, indexes 3 and 4, the
  // two oldest, are removed.
  for (std::size_t k = keep; k < copies.size(); ++k) {
    // A failed removal is only logged, since the new backup is already complete; the file is tried
    // again on the next run.
    std::error_code ec;
    fs::remove(copies[k], ec);
    if (ec) {
      spdlog::warn("old backup {} could not be removed: {}", copies[k].string(), ec.message());
    } else {
      spdlog::info("old backup {} removed", copies[k].string());
    }
  }
  return copy.string();
}

}  // namespace appserver
