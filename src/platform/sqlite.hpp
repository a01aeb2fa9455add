#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

// A failed SQLite call: its result code (extended where SQLite gives one) and its message.
struct SqliteError {
  int code = 0;
  std::string message;

  // True for the codes that say the file is not a database or is damaged.
  bool is_corruption() const;
  // True when another connection holds the lock past the busy timeout.
  bool is_busy() const;
  // A short reason for the person at the window: "the disk is full", "the folder is read-only"...
  std::string reason() const;
};

// Nothing, or the error of the failed call.
using SqliteStatus = std::optional<SqliteError>;

class SqliteStatement;

// One connection to a database file. Move-only; closes the connection when it goes away.
// Not safe to share between threads: give it to one thread.
class SqliteDatabase {
public:
  // Opens (creating when missing) the database at `path`.
  static std::variant<SqliteDatabase, SqliteError> open(const std::string &path);

  // Runs one or more statements that take no parameters and return no rows.
  SqliteStatus execute(std::string_view sql);
  // A prepared statement; text stays owned by the caller's literal.
  std::variant<SqliteStatement, SqliteError> prepare(std::string_view sql);
  // The rows the last INSERT, UPDATE or DELETE changed.
  std::int64_t changes() const;
  // The current error of the connection, for calls that fail during a step.
  SqliteError last_error() const;

  sqlite3 *handle() const { return db_.get(); }

private:
  struct Closer {
    void operator()(sqlite3 *db) const;
  };
  explicit SqliteDatabase(sqlite3 *db) : db_(db) {}
  std::unique_ptr<sqlite3, Closer> db_;
};

// A prepared statement with positional parameters (1-based, as SQLite counts them).
class SqliteStatement {
public:
  void bind(int index, std::int64_t value);
  void bind(int index, std::string_view text);
  void bind(int index, std::nullopt_t);
  void bind(int index, const std::optional<std::string> &text);

  // Steps once: true while a row is available, false when done; an error otherwise.
  std::variant<bool, SqliteError> step();
  // Steps to the end, for statements that return no rows.
  SqliteStatus run();
  // Makes the statement ready to run again with new parameters.
  void reset();

  std::int64_t integer(int column) const;
  std::optional<std::string> text(int column) const;

private:
  friend class SqliteDatabase;
  struct Finalizer {
    void operator()(sqlite3_stmt *statement) const;
  };
  SqliteStatement(sqlite3 *db, sqlite3_stmt *statement) : db_(db), statement_(statement) {}
  sqlite3 *db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// A transaction that rolls back unless committed. BEGIN IMMEDIATE takes the write lock at once,
// so two connections never both start writing and then fail at commit.
class SqliteTransaction {
public:
  static std::variant<SqliteTransaction, SqliteError> begin(SqliteDatabase &db);
  SqliteTransaction(SqliteTransaction &&other) noexcept;
  SqliteTransaction &operator=(SqliteTransaction &&) = delete;
  SqliteTransaction(const SqliteTransaction &) = delete;
  SqliteTransaction &operator=(const SqliteTransaction &) = delete;
  ~SqliteTransaction();

  SqliteStatus commit();

private:
  explicit SqliteTransaction(SqliteDatabase *db) : db_(db) {}
  SqliteDatabase *db_;
};
