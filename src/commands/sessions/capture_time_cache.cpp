/*
 * Looks up and stores capture time texts in SQLite by folder and file name, with one prepared
 * statement serving a whole list. A row counts only when its size and modification time match the
 * key, so a changed file is a miss until its new texts replace the old row.
 */
#include "commands/sessions/capture_time_cache.hpp"

namespace {

template <typename T> SqliteError *error_of(std::variant<T, SqliteError> &value) {
  return std::get_if<SqliteError>(&value);
}

bool same_version(const SqliteStatement &row, const CaptureKey &key) {
  // The cast reverses the one in keep_capture_texts: SQLite integers are signed, so the unsigned
  // size is stored as int64.
  return static_cast<std::uint64_t>(row.integer(0)) == key.size &&
         row.integer(1) == key.modified_ns;
}

} // namespace

std::variant<std::vector<std::optional<ExifCaptureTexts>>, SqliteError>
cached_capture_texts(SqliteDatabase &db, const std::string &folder,
                     const std::vector<CaptureKey> &keys) {
  auto prepared = db.prepare("SELECT size, modified_ns, date_time, sub_seconds, time_offset "
                             "FROM capture_times WHERE folder = ?1 AND name = ?2");
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  std::vector<std::optional<ExifCaptureTexts>> found;
  found.reserve(keys.size());
  for (const CaptureKey &key : keys) {
    // SQLite refuses new bindings on a statement that is still mid-step, so it is reset before
    // each key.
    statement.reset();
    statement.bind(1, std::string_view(folder));
    statement.bind(2, std::string_view(key.name));
    auto stepped = statement.step();
    if (auto *error = error_of(stepped)) {
      return *error;
    }
    if (std::get<bool>(stepped) && same_version(statement, key)) {
      found.emplace_back(ExifCaptureTexts{statement.text(2), statement.text(3), statement.text(4)});
    } else {
      // The empty entry keeps results aligned with keys: if only the second of three keys misses,
      // the answer is texts, none, texts.
      found.emplace_back();
    }
  }
  return found;
}

SqliteStatus keep_capture_texts(SqliteDatabase &db, const std::string &folder,
                                const std::vector<CaptureRecord> &records) {
  if (records.empty()) {
    return std::nullopt;
  }
  auto begun = SqliteTransaction::begin(db);
  if (auto *error = error_of(begun)) {
    return *error;
  }
  auto prepared =
      db.prepare("INSERT OR REPLACE INTO capture_times "
                 "(folder, name, size, modified_ns, date_time, sub_seconds, time_offset) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  if (auto *error = error_of(prepared)) {
    return *error;
  }
  auto &statement = std::get<SqliteStatement>(prepared);
  for (const CaptureRecord &record : records) {
    statement.reset();
    statement.bind(1, std::string_view(folder));
    statement.bind(2, std::string_view(record.key.name));
    statement.bind(3, static_cast<std::int64_t>(record.key.size));
    statement.bind(4, record.key.modified_ns);
    statement.bind(5, record.texts.date_time);
    statement.bind(6, record.texts.sub_seconds);
    statement.bind(7, record.texts.offset);
    if (auto error = statement.run()) {
      return error;
    }
  }
  // Reached only after each record was written; a failed one returns earlier without committing.
  return std::get<SqliteTransaction>(begun).commit();
}
