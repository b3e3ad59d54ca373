#include "appserver/Database.h"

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
  std::string path = url;
  if (url.starts_with("postgresql:") || url.starts_with("postgres:")) {
    throw vcl::EDatabaseError(
        "Banco PostgreSQL ainda não é suportado por este servidor; use sqlite:ARQUIVO.");
  }
  if (url.starts_with("sqlite:")) {
    path = url.substr(7);
  } else if (const auto colon = url.find(':'); colon != std::string::npos && colon > 1 &&
                                               url.find('/') > colon) {
    throw vcl::EDatabaseError("Tipo de banco não suportado: " + url.substr(0, colon) + ".");
  }
  if (path.empty()) throw vcl::EDatabaseError("Informe o arquivo do banco de dados (--db).");
  return DbUrl{std::filesystem::absolute(path).lexically_normal().string()};
}

std::string SqliteUrl(const std::string& path) {
  return "sqlite:" + std::filesystem::absolute(path).lexically_normal().string();
}

std::unique_ptr<soci::session> OpenDatabase(const DbUrl& url) {
  // SOCI splits its connection string at blanks unless the value is quoted.
  std::string quoted;
  for (const char c : url.path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  // The file holds password hashes: created for its owner alone. SQLite gives its -wal and -shm
  // files the mode of the database file.
  if (!std::filesystem::exists(url.path)) {
    const int fd = ::open(url.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
  }
  std::unique_ptr<soci::session> sql;
  try {
    sql = std::make_unique<soci::session>(
        soci::sqlite3, "db=\"" + quoted + "\" timeout=" + std::to_string(kBusyTimeoutS));
  } catch (const soci::soci_error& e) {
    throw vcl::EDatabaseError("Não foi possível abrir o banco " + url.path + ": " + e.what());
  }
  // journal_mode answers with a row; read it so the statement completes.
  std::string mode;
  *sql << "PRAGMA journal_mode = WAL", soci::into(mode);
  *sql << "PRAGMA foreign_keys = ON";
  *sql << "PRAGMA synchronous = NORMAL";
  return sql;
}

void ApplySchema(soci::session& sql) {
  const std::string text(db::SqliteSchema());
  char* error = nullptr;
  if (sqlite_api::sqlite3_exec(connection_of(sql), text.c_str(), nullptr, nullptr, &error) !=
      SQLITE_OK) {
    const std::string message = error ? error : "?";
    sqlite_api::sqlite3_free(error);
    throw vcl::EDatabaseError("Falha ao criar o esquema do banco: " + message);
  }
}

WriteTransaction::WriteTransaction(soci::session& sql) : sql_(sql), queue_(WriterQueue::Of(sql)) {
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
  queue_->Leave();
}

void WriteTransaction::Commit() {
  sql_ << "COMMIT";
  open_ = false;
  queue_->Leave();
}

}  // namespace appserver
