/*
 * Wraps the SQLite C interface so that failures come back as values. Opening gives a connection,
 * which prepares statements and runs plain SQL; a failed call's code and message are copied from
 * the connection at once, before another call on it can replace them. A transaction borrows its
 * connection by pointer, so the connection object must neither move nor go away before it.
 */
#include "platform/sqlite.hpp"

#include <sqlite3.h>
#include <utility>

bool SqliteError::is_corruption() const {
  // The low byte of an extended code is its primary code: 517 (SQLITE_BUSY_SNAPSHOT) & 0xff = 5,
  // SQLITE_BUSY.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool SqliteError::is_busy() const {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

std::string SqliteError::reason() const {
  switch (code & 0xff) {
  case SQLITE_FULL:
    return "the disk is full";
  case SQLITE_READONLY:
  case SQLITE_PERM:
    return "the sessions folder is read-only";
  case SQLITE_CANTOPEN:
    return "the sessions database cannot be opened";
  case SQLITE_BUSY:
  case SQLITE_LOCKED:
    return "another program holds the sessions database";
  case SQLITE_IOERR:
    return "the disk refused the write (" + message + ")";
  default:
    return message;
  }
}

void SqliteDatabase::Closer::operator()(sqlite3 *db) const {
  // With the v2 close, SQLite puts off freeing the connection until its last statement is
  // finalized, so either may be destroyed first.
  sqlite3_close_v2(db);
}

std::variant<SqliteDatabase, SqliteError> SqliteDatabase::open(const std::string &path) {
  sqlite3 *raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  const int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Owned before the check because a failed open usually still yields a handle to close; it is
  // null when SQLite could not allocate one.
  SqliteDatabase db(raw);
  if (code != SQLITE_OK) {
    SqliteError error{code, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(code)};
    return error;
  }
  sqlite3_extended_result_codes(raw, 1);
  return db;
}

SqliteError SqliteDatabase::last_error() const {
  return SqliteError{sqlite3_extended_errcode(db_.get()), sqlite3_errmsg(db_.get())};
}

std::int64_t SqliteDatabase::changes() const {
  return sqlite3_changes64(db_.get());
}

SqliteStatus SqliteDatabase::execute(std::string_view sql) {
  // sqlite3_exec needs a terminating NUL, which a view may lack. It stops at the first failing
  // statement, and outside a transaction the earlier ones stay in effect.
  const std::string text(sql);
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return last_error();
  }
  return std::nullopt;
}

std::variant<SqliteStatement, SqliteError> SqliteDatabase::prepare(std::string_view sql) {
  sqlite3_stmt *raw = nullptr;
  // Compiles only the first statement in `sql`, as the pointer to the rest is not asked for.
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    return last_error();
  }
  return SqliteStatement(db_.get(), raw);
}

void SqliteStatement::Finalizer::operator()(sqlite3_stmt *statement) const {
  sqlite3_finalize(statement);
}

void SqliteStatement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_.get(), index, value);
}

void SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may go away before the step.
  sqlite3_bind_text(statement_.get(), index, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, std::nullopt_t) {
  sqlite3_bind_null(statement_.get(), index);
}

void SqliteStatement::bind(int index, const std::optional<std::string> &text) {
  if (text) {
    bind(index, std::string_view(*text));
  } else {
    bind(index, std::nullopt);
  }
}

std::variant<bool, SqliteError> SqliteStatement::step() {
  const int code = sqlite3_step(statement_.get());
  if (code == SQLITE_ROW) {
    return true;
  }
  if (code == SQLITE_DONE) {
    return false;
  }
  return SqliteError{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

SqliteStatus SqliteStatement::run() {
  while (true) {
    auto stepped = step();
    if (auto *error = std::get_if<SqliteError>(&stepped)) {
      // The error was copied by step(), so resetting cannot change it. Bindings survive this
      // reset, unlike reset() below.
      sqlite3_reset(statement_.get());
      return *error;
    }
    if (!std::get<bool>(stepped)) {
      sqlite3_reset(statement_.get());
      return std::nullopt;
    }
  }
}

void SqliteStatement::reset() {
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
}

std::int64_t SqliteStatement::integer(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

std::optional<std::string> SqliteStatement::text(int column) const {
  if (sqlite3_column_type(statement_.get(), column) == SQLITE_NULL) {
    return std::nullopt;
  }
  // Text before length: the first call may convert the value to UTF-8, and the byte count must be
  // that of the converted text.
  const auto *bytes = sqlite3_column_text(statement_.get(), column);
  const int length = sqlite3_column_bytes(statement_.get(), column);
  return std::string(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(length));
}

std::variant<SqliteTransaction, SqliteError> SqliteTransaction::begin(SqliteDatabase &db) {
  if (auto error = db.execute("BEGIN IMMEDIATE")) {
    return *error;
  }
  return SqliteTransaction(&db);
}

SqliteTransaction::SqliteTransaction(SqliteTransaction &&other) noexcept
    : db_(std::exchange(other.db_, nullptr)) {}

SqliteTransaction::~SqliteTransaction() {
  if (db_ != nullptr) {
    db_->execute("ROLLBACK");
  }
}

SqliteStatus SqliteTransaction::commit() {
  auto error = db_->execute("COMMIT");
  if (!error) {
    // Cleared only on success, so a failed commit is still rolled back by the destructor. A second
    // call after success is not allowed.
    db_ = nullptr;
  }
  return error;
}
