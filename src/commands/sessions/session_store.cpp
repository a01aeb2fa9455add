/*
 * Keeps per-folder photo state, page views and the earlier values of sidecar properties in one
 * SQLite database. Opening sets up the connection first, then brings the schema up to date, and
 * retries once on a fresh file when the old one proves corrupt. The store's methods then go
 * through two helpers that prepare, bind and step a statement, or through an explicit transaction
 * when several statements must succeed together. Errors come back as values, so each step is
 * checked before the next. Photos hang on a session row by its id, so writes that may come before
 * an opening create that row first; sidecar rows are keyed by folder and name and outlive the
 * session.
 */
#include "commands/sessions/session_store.hpp"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace {

// Each entry brings the schema from its position to the next version (user_version).
constexpr std::array<std::string_view, 5> kMigrations = {
    R"sql(
CREATE TABLE sessions (
  id INTEGER PRIMARY KEY,
  folder TEXT NOT NULL UNIQUE,
  photo_count INTEGER NOT NULL DEFAULT 0,
  opened_ms INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE photos (
  session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  modified_ns INTEGER NOT NULL,
  decision TEXT CHECK (decision IN ('keep', 'delete', 'star')),
  rotation INTEGER NOT NULL DEFAULT 0,
  moved TEXT,
  changed_ms INTEGER NOT NULL,
  PRIMARY KEY (session_id, name)
) WITHOUT ROWID;
)sql",
    // The rating each XMP sidecar held before the app first changed it (NULL: none), by the
    // folder and the sidecar's file name; kept apart from the sessions, so forgetting a
    // session never loses what a sidecar is to be given back.
    R"sql(
CREATE TABLE sidecar_originals (
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  rating TEXT,
  PRIMARY KEY (folder, name)
) WITHOUT ROWID;
)sql",
    // The rating the app last wrote into each sidecar (NULL: not known), so that a rating
    // another tool set since is told apart from the app's own.
    R"sql(
ALTER TABLE sidecar_originals ADD COLUMN written TEXT;
)sql",
    // Stars and colour labels of the photos, the page's saved view of each folder, and the
    // label each XMP sidecar held before the app first changed it (and what the app wrote),
    // kept apart from its rating: either may be given back while the other stays.
    R"sql(
ALTER TABLE photos ADD COLUMN stars INTEGER NOT NULL DEFAULT 0 CHECK (stars BETWEEN 0 AND 5);
ALTER TABLE photos ADD COLUMN label TEXT CHECK (label IN ('red', 'yellow', 'green', 'blue'));
ALTER TABLE sessions ADD COLUMN view TEXT;
CREATE TABLE sidecar_labels (
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  label TEXT,
  written TEXT,
  PRIMARY KEY (folder, name)
) WITHOUT ROWID;
)sql",
    // The EXIF capture time texts of each photo file, by the folder's real path and the file's
    // name, with the size and modification time of the version they were read from; kept apart
    // from the sessions, like the sidecars, since every opening of a folder wants them.
    R"sql(
CREATE TABLE capture_times (
  folder TEXT NOT NULL,
  name TEXT NOT NULL,
  size INTEGER NOT NULL,
  modified_ns INTEGER NOT NULL,
  date_time TEXT,
  sub_seconds TEXT,
  time_offset TEXT,
  PRIMARY KEY (folder, name)
) WITHOUT ROWID;
)sql",
};

// How long a statement waits for a lock held by another connection before it fails as busy: 5000
// ms, five seconds.
constexpr int kBusyTimeoutMs = 5000;

// Null when `value` holds a result, so callers can test and use the error in one `if`. The pointer
// leads into the variant itself, which is why a named variant is needed and a temporary is not
// accepted.
template <typename T> SqliteError *error_of(std::variant<T, SqliteError> &value) {
  return std::get_if<SqliteError>(&value);
}

// Reads a one-row, one-column answer (a pragma's value, a count).
std::variant<std::string, SqliteError> single_text(SqliteDatabase &db, std::string_view sql) {
  auto prepared = db.prepare(sql);
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  auto stepped = statement.step();
  if (auto *error = error_of(stepped)) {
    return *error;
  }
  // No row at all is not an error here: the caller gets an empty string, the same answer as for a
  // NULL value.
  if (!std::get<bool>(stepped)) {
    return std::string();
  }
  return statement.text(0).value_or("");
}

SqliteStatus configure(SqliteDatabase &db) {
  if (auto error = db.execute("PRAGMA busy_timeout = " + std::to_string(kBusyTimeoutMs))) {
    return error;
  }
  auto integrity = single_text(db, "PRAGMA quick_check");
  if (auto *error = error_of(integrity)) {
    return *error;
  }
  // A sound database answers with the single row "ok"; otherwise the first row describes a
  // problem. Returning that as SQLITE_CORRUPT sends it down the same path as corruption found by
  // SQLite itself, so SessionStore::open can set the file aside.
  if (std::get<std::string>(integrity) != "ok") {
    return SqliteError{11 /* SQLITE_CORRUPT */, std::get<std::string>(integrity)};
  }
  auto journal = single_text(db, "PRAGMA journal_mode = WAL");
  if (auto *error = error_of(journal)) {
    return *error;
  }
  // Foreign keys are a setting of the connection, not of the file, so they must be turned on at
  // each opening. Without them, deleting a session would leave its rows in `photos` behind.
  return db.execute("PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON");
}

// Runs the missing schema steps and stores the new version in one transaction, so a failure midway
// leaves neither a half-changed schema nor a wrong version. A new database has version 0 and runs
// all five entries; one at version 3 runs the entries at positions 3 and 4 and ends at 5. Entries
// already passed are not run again, so a schema change must be a new entry at the end, not an edit
// of an old one.
SqliteStatus migrate(SqliteDatabase &db) {
  auto begun = SqliteTransaction::begin(db);
  if (auto *error = error_of(begun)) {
    return *error;
  }
  auto version_text = single_text(db, "PRAGMA user_version");
  if (auto *error = error_of(version_text)) {
    return *error;
  }
  const std::size_t version = std::stoul(std::get<std::string>(version_text));
  for (std::size_t step = version; step < kMigrations.size(); ++step) {
    if (auto error = db.execute(kMigrations[step])) {
      return error;
    }
  }
  // A database that is already up to date is not written to; the transaction then commits with
  // nothing changed.
  if (version < kMigrations.size()) {
    if (auto error = db.execute("PRAGMA user_version = " + std::to_string(kMigrations.size()))) {
      return error;
    }
  }
  return std::get<SqliteTransaction>(begun).commit();
}

// On failure the connection is a local that goes away on return, so SessionStore::open no longer
// holds the file when it renames it.
std::variant<SqliteDatabase, SqliteError> open_ready(const std::string &path) {
  auto opened = SqliteDatabase::open(path);
  if (auto *error = error_of(opened)) {
    return *error;
  }
  auto &db = std::get<SqliteDatabase>(opened);
  if (auto error = configure(db)) {
    return *error;
  }
  if (auto error = migrate(db)) {
    return *error;
  }
  // `db` is a reference into the local variant, so it has to be moved out explicitly.
  return std::move(db);
}

// Moves the damaged database and its journal files out of the way; returns the new name.
std::string move_aside(const std::string &path, std::int64_t now_ms) {
  // With path "s.db" and time 1700 the files become "s.db.corrupt-1700", "s.db.corrupt-1700-wal"
  // and "s.db.corrupt-1700-shm". The journal files must go along: a WAL left behind would lie
  // beside the fresh database, and the one set aside would lose the changes still in its journal.
  std::string aside = path + ".corrupt-" + std::to_string(now_ms);
  std::error_code ignored;
  // Rename errors are dropped, since the journal files often do not exist. If the database itself
  // could not be moved, the second opening meets the same file and reports its error.
  std::filesystem::rename(path, aside, ignored);
  for (const char *suffix : {"-wal", "-shm"}) {
    std::filesystem::rename(path + suffix, aside + suffix, ignored);
  }
  return aside;
}

// Reads by position, so the order must match the column list in SessionStore::saved_photos; a new
// column belongs at the end of both.
SavedPhoto photo_of_row(const SqliteStatement &row) {
  SavedPhoto photo;
  photo.name = row.text(0).value_or("");
  // SQLite integers are signed 64-bit; this cast undoes the one made in save_photos.
  photo.size = static_cast<std::uint64_t>(row.integer(1));
  photo.modified_ns = row.integer(2);
  photo.decision = row.text(3);
  photo.rotation = static_cast<int>(row.integer(4));
  photo.moved = row.text(5);
  photo.changed_ms = row.integer(6);
  photo.stars = static_cast<int>(row.integer(7));
  photo.label = row.text(8);
  return photo;
}

// Prepares `sql`, lets `bind` set its parameters, and runs it to the end.
template <typename Bind>
SqliteStatus run_statement(SqliteDatabase &db, std::string_view sql, Bind bind) {
  auto prepared = db.prepare(sql);
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  // `bind` is called here, before the function returns, so callers may pass lambdas that capture
  // their arguments by reference.
  bind(statement);
  return statement.run();
}

// Prepares `sql`, lets `bind` set its parameters, and makes one value of each row it returns.
template <typename Row, typename Bind, typename Make>
std::variant<std::vector<Row>, SqliteError> query_rows(SqliteDatabase &db, std::string_view sql,
                                                       Bind bind, Make make) {
  auto prepared = db.prepare(sql);
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  bind(statement);
  std::vector<Row> rows;
  while (true) {
    auto stepped = statement.step();
    if (auto *error = error_of(stepped)) {
      // An error after some rows gives up the rows read so far: callers get the complete result or
      // the error, not a part.
      return *error;
    }
    if (!std::get<bool>(stepped)) {
      return rows;
    }
    // `make` sees the statement standing on the current row and must take its values out now, as
    // the next step moves on.
    rows.push_back(make(statement));
  }
}

// Makes the session row when the folder has none and leaves an existing one untouched. A row made
// this way has a photo count and opening time of 0 until open_session sets them, so it sorts last
// among the recent sessions.
SqliteStatus ensure_session(SqliteDatabase &db, const std::string &folder) {
  return run_statement(
      db, "INSERT OR IGNORE INTO sessions (folder) VALUES (?1)",
      [&](SqliteStatement &statement) { statement.bind(1, std::string_view(folder)); });
}

} // namespace

// The comparison is exact, so "Red" is not a label. The same four words stand in the CHECK on
// `photos.label`; a new colour needs a migration as well as a change here.
bool is_colour_label(std::string_view label) {
  return label == "red" || label == "yellow" || label == "green" || label == "blue";
}

// Indexes the listing by name, so each saved photo costs one lookup, and keeps the order of
// `saved`. A photo saved with size 100 and time 5 is dropped when the file now has size 100 and
// time 6. The `moved` mark is not looked at.
std::vector<SavedPhoto> still_valid(const std::vector<SavedPhoto> &saved,
                                    const std::vector<ListedFile> &listed) {
  std::unordered_map<std::string_view, const ListedFile *> by_name;
  for (const ListedFile &file : listed) {
    // Keys and pointers refer to `listed`, which outlives the map. Should a name occur twice, the
    // first entry stays.
    by_name.emplace(file.name, &file);
  }
  std::vector<SavedPhoto> valid;
  for (const SavedPhoto &photo : saved) {
    const auto found = by_name.find(photo.name);
    if (found != by_name.end() && found->second->size == photo.size &&
        found->second->modified_ns == photo.modified_ns) {
      valid.push_back(photo);
    }
  }
  return valid;
}

std::variant<SessionStore, SqliteError> SessionStore::open(const std::string &path,
                                                           std::int64_t now_ms) {
  auto ready = open_ready(path);
  std::optional<std::string> notice;
  // Only corruption leads to moving the file. Any other failure, such as a lock that outlasts the
  // timeout, leaves the database where it is and is returned below.
  if (auto *error = error_of(ready); error != nullptr && error->is_corruption()) {
    const std::string aside = move_aside(path, now_ms);
    notice = "The saved sessions were damaged and have been set aside (" +
             std::filesystem::path(aside).filename().string() + "); starting afresh.";
    ready = open_ready(path);
  }
  // Covers both the first attempt and the one after setting the file aside; there is no third. The
  // notice is lost when the second attempt fails, since there is no store to carry it.
  if (auto *error = error_of(ready)) {
    return *error;
  }
  SessionStore store(std::move(std::get<SqliteDatabase>(ready)));
  store.notice_ = std::move(notice);
  return store;
}

// The upsert changes the existing row in place, keeping its id and its view. INSERT OR REPLACE
// would delete the row first, and the cascade would take the folder's saved photos with it.
SqliteStatus SessionStore::open_session(const std::string &folder, std::int64_t photo_count,
                                        std::int64_t now_ms) {
  return run_statement(db_,
                       "INSERT INTO sessions (folder, photo_count, opened_ms) VALUES (?1, ?2, ?3) "
                       "ON CONFLICT (folder) DO UPDATE SET photo_count = ?2, opened_ms = ?3",
                       [&](SqliteStatement &statement) {
                         statement.bind(1, std::string_view(folder));
                         statement.bind(2, photo_count);
                         statement.bind(3, now_ms);
                       });
}

std::variant<std::vector<SavedPhoto>, SqliteError>
SessionStore::saved_photos(const std::string &folder) {
  return query_rows<SavedPhoto>(
      db_,
      "SELECT p.name, p.size, p.modified_ns, p.decision, p.rotation, p.moved, p.changed_ms, "
      "p.stars, p.label FROM photos p JOIN sessions s ON s.id = p.session_id WHERE s.folder = ?1 "
      "ORDER BY p.name",
      [&](SqliteStatement &statement) { statement.bind(1, std::string_view(folder)); },
      photo_of_row);
}

SqliteStatus SessionStore::save_photo(const std::string &folder, const SavedPhoto &photo) {
  return save_photos(folder, {photo});
}

SqliteStatus SessionStore::save_photos(const std::string &folder,
                                       const std::vector<SavedPhoto> &photos) {
  auto begun = SqliteTransaction::begin(db_);
  if (auto *error = error_of(begun)) {
    return *error;
  }
  // Must precede the insert below, whose subselect finds the session's id: with no row it would
  // give NULL, which `session_id` does not accept. An empty `photos` still creates the session.
  if (auto error = ensure_session(db_, folder)) {
    return error;
  }
  // REPLACE drops the old row of the same name, so nothing of it is merged in: saving a photo
  // whose `moved` is none clears an earlier mark.
  auto prepared = db_.prepare(
      "INSERT OR REPLACE INTO photos "
      "(session_id, name, size, modified_ns, decision, rotation, moved, changed_ms, stars, label) "
      "VALUES ((SELECT id FROM sessions WHERE folder = ?1), ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  for (const SavedPhoto &photo : photos) {
    // SQLite refuses new bindings on a statement that has been run until it is reset. All ten
    // parameters are bound again each time, empty ones included, so no value of the previous photo
    // carries over.
    statement.reset();
    statement.bind(1, std::string_view(folder));
    statement.bind(2, std::string_view(photo.name));
    statement.bind(3, static_cast<std::int64_t>(photo.size));
    statement.bind(4, photo.modified_ns);
    statement.bind(5, photo.decision);
    statement.bind(6, static_cast<std::int64_t>(photo.rotation));
    statement.bind(7, photo.moved);
    statement.bind(8, photo.changed_ms);
    statement.bind(9, static_cast<std::int64_t>(photo.stars));
    statement.bind(10, photo.label);
    if (auto error = statement.run()) {
      // Leaves before the commit, so the photos already written in this call are not kept either.
      return error;
    }
  }
  return std::get<SqliteTransaction>(begun).commit();
}

std::variant<std::optional<std::string>, SqliteError>
SessionStore::saved_view(const std::string &folder) {
  auto rows = query_rows<std::optional<std::string>>(
      db_, "SELECT view FROM sessions WHERE folder = ?1",
      [&](SqliteStatement &statement) { statement.bind(1, std::string_view(folder)); },
      [](const SqliteStatement &row) { return row.text(0); });
  if (auto *error = error_of(rows)) {
    return *error;
  }
  auto &found = std::get<std::vector<std::optional<std::string>>>(rows);
  // `folder` is unique, so there is at most one row. A folder without a session and a session
  // without a view both answer none.
  return found.empty() ? std::nullopt : std::move(found.front());
}

SqliteStatus SessionStore::save_view(const std::string &folder, const std::string &view) {
  auto begun = SqliteTransaction::begin(db_);
  if (auto *error = error_of(begun)) {
    return *error;
  }
  // An UPDATE that matches no row succeeds without storing anything, so the row has to exist first
  // or the view would be lost unnoticed.
  if (auto error = ensure_session(db_, folder)) {
    return error;
  }
  if (auto error = run_statement(db_, "UPDATE sessions SET view = ?2 WHERE folder = ?1",
                                 [&](SqliteStatement &statement) {
                                   statement.bind(1, std::string_view(folder));
                                   statement.bind(2, std::string_view(view));
                                 })) {
    return error;
  }
  return std::get<SqliteTransaction>(begun).commit();
}

// Clears the rows rather than deleting them, so names, sizes and times stay. Rows marked as moved
// keep their decision and change time too. A folder without a session matches nothing and still
// succeeds.
SqliteStatus SessionStore::start_fresh(const std::string &folder, std::int64_t now_ms) {
  return run_statement(
      db_,
      "UPDATE photos SET decision = NULL, rotation = 0, stars = 0, label = NULL, changed_ms = ?2 "
      "WHERE session_id = (SELECT id FROM sessions WHERE folder = ?1) AND moved IS NULL",
      [&](SqliteStatement &statement) {
        statement.bind(1, std::string_view(folder));
        statement.bind(2, now_ms);
      });
}

// Marks the rows and lowers the count in one transaction, so the two cannot drift apart. The first
// mark wins: a photo already in "trash" is not changed to "deleted" by a later call.
SqliteStatus SessionStore::mark_moved(const std::string &folder,
                                      const std::vector<std::string> &names, const std::string &how,
                                      std::int64_t now_ms) {
  auto begun = SqliteTransaction::begin(db_);
  if (auto *error = error_of(begun)) {
    return *error;
  }
  // A moved file is no longer one of the folder's photos: the session's count goes down by
  // each photo that was still there.
  auto prepared =
      db_.prepare("UPDATE photos SET moved = ?3, changed_ms = ?4 "
                  "WHERE session_id = (SELECT id FROM sessions WHERE folder = ?1) AND name = ?2 "
                  "AND moved IS NULL");
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  std::int64_t moved = 0;
  for (const std::string &name : names) {
    statement.reset();
    statement.bind(1, std::string_view(folder));
    statement.bind(2, std::string_view(name));
    statement.bind(3, std::string_view(how));
    statement.bind(4, now_ms);
    if (auto error = statement.run()) {
      return error;
    }
    // Adds 1 for a row just marked and 0 for a name with no saved row, one moved earlier or one
    // repeated in `names`. With a count of 10 and the names a, a, b, where b was moved before,
    // `moved` ends at 1 and the count at 9.
    moved += db_.changes();
  }
  // MAX keeps the count from going below zero when more rows are marked than the last opening
  // counted, as with a session that was saved to but not yet opened.
  if (auto error = run_statement(db_,
                                 "UPDATE sessions SET photo_count = MAX(0, photo_count - ?2) "
                                 "WHERE folder = ?1",
                                 [&](SqliteStatement &count) {
                                   count.bind(1, std::string_view(folder));
                                   count.bind(2, moved);
                                 })) {
    return error;
  }
  return std::get<SqliteTransaction>(begun).commit();
}

// The rows in `photos` go through the ON DELETE CASCADE of their session; the view goes with the
// row itself. Sidecar values and capture times are in tables without that link and stay.
SqliteStatus SessionStore::forget(const std::string &folder) {
  return run_statement(
      db_, "DELETE FROM sessions WHERE folder = ?1",
      [&](SqliteStatement &statement) { statement.bind(1, std::string_view(folder)); });
}

// Sessions opened in the same millisecond are ordered by id, newest row first, so the list is
// stable. SQLite takes a negative limit as no limit at all.
std::variant<std::vector<SessionSummary>, SqliteError> SessionStore::recent(int limit) {
  return query_rows<SessionSummary>(
      db_,
      "SELECT s.folder, s.photo_count, "
      "(SELECT COUNT(*) FROM photos p WHERE p.session_id = s.id AND p.decision IS NOT NULL "
      "AND p.moved IS NULL), "
      "s.opened_ms FROM sessions s ORDER BY s.opened_ms DESC, s.id DESC LIMIT ?1",
      [&](SqliteStatement &statement) { statement.bind(1, static_cast<std::int64_t>(limit)); },
      [](const SqliteStatement &row) {
        return SessionSummary{row.text(0).value_or(""), row.integer(1), row.integer(2),
                              row.integer(3)};
      });
}

namespace {

// Where each property of the sidecars is remembered: its table, and the column of its value
// from before the app's changes.
struct SidecarColumns {
  std::string_view table;
  std::string_view value;
};

// Anything but `rating` gets the label table, so a third property would need a case of its own
// here.
SidecarColumns columns_of(SidecarProperty property) {
  return property == SidecarProperty::rating ? SidecarColumns{"sidecar_originals", "rating"}
                                             : SidecarColumns{"sidecar_labels", "label"};
}

void replace_all(std::string &text, std::string_view mark, std::string_view by) {
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
    text.replace(at, mark.size(), by);
    // Going on after the inserted text keeps it from being searched itself, so a replacement that
    // contains the mark cannot loop forever. The mark must not be empty.
    at += by.size();
  }
}

// `sql` with "{table}" and "{value}" made the property's table and column.
std::string sidecar_sql(SidecarProperty property, std::string sql) {
  // SQL parameters can stand for values but not for table or column names, so these are written
  // into the text. They come from the fixed literals of columns_of; folder, name and value are
  // still bound.
  const SidecarColumns columns = columns_of(property);
  replace_all(sql, "{table}", columns.table);
  replace_all(sql, "{value}", columns.value);
  return sql;
}

// For statements that use exactly ?1 folder, ?2 name and ?3 value; a `value` of none is stored as
// NULL. forget_sidecar has no third parameter and therefore binds its own.
SqliteStatus run_on_sidecar(SqliteDatabase &db, const std::string &sql, const std::string &folder,
                            const std::string &name, const std::optional<std::string> &value) {
  return run_statement(db, sql, [&](SqliteStatement &statement) {
    statement.bind(1, std::string_view(folder));
    statement.bind(2, std::string_view(name));
    statement.bind(3, value);
  });
}

} // namespace

std::variant<std::optional<SidecarOriginal>, SqliteError>
SessionStore::sidecar_original(SidecarProperty property, const std::string &folder,
                               const std::string &name) {
  auto rows = query_rows<SidecarOriginal>(
      db_,
      sidecar_sql(property, "SELECT {value}, written FROM {table} WHERE folder = ?1 AND name = ?2"),
      [&](SqliteStatement &statement) {
        statement.bind(1, std::string_view(folder));
        statement.bind(2, std::string_view(name));
      },
      [](const SqliteStatement &row) {
        return SidecarOriginal{row.text(0), row.text(1)};
      });
  if (auto *error = error_of(rows)) {
    return *error;
  }
  auto &found = std::get<std::vector<SidecarOriginal>>(rows);
  // No row means nothing was recorded for this property. That differs from a row whose `value` is
  // none, which says the sidecar had no such property, so callers must check the outer optional
  // first.
  if (found.empty()) {
    return std::optional<SidecarOriginal>();
  }
  return std::optional<SidecarOriginal>(std::move(found.front()));
}

// A recorded NULL counts as recorded too: once a row says the sidecar had no value, a later call
// does not fill one in.
SqliteStatus SessionStore::remember_sidecar_original(SidecarProperty property,
                                                     const std::string &folder,
                                                     const std::string &name,
                                                     const std::optional<std::string> &value) {
  return run_on_sidecar(db_,
                        sidecar_sql(property,
                                    "INSERT OR IGNORE INTO {table} (folder, name, {value}) "
                                    "VALUES (?1, ?2, ?3)"),
                        folder, name, value);
}

// Unlike remember_sidecar_original, this overwrites. If "3" was recorded, "5" written by the app
// and "2" then set elsewhere, a rebase to "2" leaves the value "2" and `written` NULL.
SqliteStatus SessionStore::rebase_sidecar_original(SidecarProperty property,
                                                   const std::string &folder,
                                                   const std::string &name,
                                                   const std::optional<std::string> &value) {
  return run_on_sidecar(
      db_,
      sidecar_sql(property, "INSERT INTO {table} (folder, name, {value}) VALUES (?1, ?2, ?3) "
                            "ON CONFLICT (folder, name) DO UPDATE SET {value} = excluded.{value}, "
                            "written = NULL"),
      folder, name, value);
}

// Only updates: without a row from remember_sidecar_original or rebase_sidecar_original it stores
// nothing, yet reports success. One of those must come first.
SqliteStatus SessionStore::remember_sidecar_written(SidecarProperty property,
                                                    const std::string &folder,
                                                    const std::string &name,
                                                    const std::optional<std::string> &value) {
  return run_on_sidecar(
      db_, sidecar_sql(property, "UPDATE {table} SET written = ?3 WHERE folder = ?1 AND name = ?2"),
      folder, name, value);
}

// Once the row is gone, the next remember_sidecar_original records a new starting value. The other
// property has its own table and is not touched.
SqliteStatus SessionStore::forget_sidecar(SidecarProperty property, const std::string &folder,
                                          const std::string &name) {
  return run_statement(db_,
                       sidecar_sql(property, "DELETE FROM {table} WHERE folder = ?1 AND name = ?2"),
                       [&](SqliteStatement &statement) {
                         statement.bind(1, std::string_view(folder));
                         statement.bind(2, std::string_view(name));
                       });
}
