#pragma once

#include "commands/sessions/session_store.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

// The capture times of a folder's photos, for ordering them by when they were taken: read from
// the files' EXIF (platform/capture_time_files.hpp) and kept in the saved-sessions database, so
// that opening the folder again reads no file whose size and modification time are unchanged.
// Runs on the one thread that does the XMP work (Exiv2 reads the files codecs/ does not know).

// The most files one call takes.
inline constexpr std::size_t kMaxCaptureTimeFiles = 1000;

// A photo file as the folder's listing gave it.
struct CaptureFile {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

struct CaptureTime {
  std::string path;
  // Milliseconds since the Unix epoch (see capture_ms in codecs/exif_date_time.hpp); none when
  // the file holds no sound capture time.
  std::optional<std::int64_t> capture_ms;
  // DateTimeOriginal as the file holds it; none when it holds none.
  std::optional<std::string> capture_text;
};

struct CaptureTimesResult {
  std::vector<CaptureTime> times; // in the order of the files asked for
  std::int64_t read = 0;          // files read
  std::int64_t cached = 0;        // files answered from the database
};

// {"times": [{"path", "captureMs", "captureText"}…], "read": n, "cached": n}.
nlohmann::ordered_json to_json(const CaptureTimesResult &result);

// The capture times of `files`. With a folder that resolves (see resolve_session_folder) and a
// `store`, the times kept for files of that folder (by their path below it, size and
// modification time) are answered without reading them, and those read are kept. Without
// either, every file is read and nothing kept. A file that cannot be read has no time; a
// database that cannot be used only means that files are read.
CaptureTimesResult read_capture_times(const std::optional<std::string> &folder_path,
                                      const std::vector<CaptureFile> &files, SessionStore *store,
                                      std::int64_t now_ms);
