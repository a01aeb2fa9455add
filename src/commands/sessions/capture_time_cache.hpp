#pragma once

#include "codecs/exif_date_time.hpp"
#include "platform/sqlite.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The capture time texts read from photo files, kept in the saved-sessions database (table
// capture_times) by the folder's real path and the file's name, with the size and modification
// time of the version read: a file that changed since is read again.

// A file in its folder, as the caller lists it.
struct CaptureKey {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// The texts kept for each key, in their order: none where nothing is kept for that name, or
// what is kept describes another size or modification time.
std::variant<std::vector<std::optional<ExifCaptureTexts>>, SqliteError>
cached_capture_texts(SqliteDatabase &db, const std::string &folder,
                     const std::vector<CaptureKey> &keys);

struct CaptureRecord {
  CaptureKey key;
  ExifCaptureTexts texts;
};

// Keeps the texts of `records` (replacing what was kept for their names), all in one
// transaction.
SqliteStatus keep_capture_texts(SqliteDatabase &db, const std::string &folder,
                                const std::vector<CaptureRecord> &records);
