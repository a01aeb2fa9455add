/*
 * Answers the capture times of a list of files, from the database where it can and from the files
 * otherwise. read_capture_times first settles whether a cache is usable, then looks up all the
 * files that lie in the folder at once, reads those that had no answer, and finally stores what it
 * read in one call. What is stored is the EXIF text, not the computed time, so time_of works out
 * the milliseconds anew on each call, for cached and freshly read files alike.
 */
#include "commands/metadata/capture_times.hpp"

#include "codecs/exif_date_time.hpp"
#include "commands/sessions/capture_time_cache.hpp"
#include "commands/sessions/session_book.hpp"
#include "platform/capture_time_files.hpp"
#include "text/json_text.hpp"
#include "text/path_escape.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

namespace {

using json = nlohmann::ordered_json;

// Where the times of the folder's files are kept: its real path and the database.
struct FolderCache {
  std::string folder;
  SqliteDatabase *db = nullptr;
};

std::optional<FolderCache> folder_cache(const std::optional<std::string> &folder_path,
                                        SessionStore *store) {
  if (!folder_path || store == nullptr) {
    return std::nullopt;
  }
  auto resolved = resolve_session_folder(*folder_path);
  if (resolved.index() != 0) {
    return std::nullopt;
  }
  // The database pointer is borrowed from the store, so the result must not outlive it.
  return FolderCache{std::get<0>(std::move(resolved)), &store->database()};
}

// The file's path below the folder as the caller named it; none for a file elsewhere.
std::optional<std::string> name_in_folder(const std::string &folder_path, const std::string &path) {
  std::string prefix = folder_path;
  // Trailing slashes are cut and one is put back, so "/photos//" becomes "/photos/" and
  // "/photos2/a.jpg" does not pass as a file of "/photos". The root stays "/".
  while (prefix.size() > 1 && prefix.back() == '/') {
    prefix.pop_back();
  }
  if (prefix != "/") {
    prefix += '/';
  }
  if (!path.starts_with(prefix)) {
    return std::nullopt;
  }
  std::string name = path.substr(prefix.size());
  return is_path_below(name) ? std::optional(std::move(name)) : std::nullopt;
}

CaptureTime time_of(const std::string &path, const ExifCaptureTexts &texts, std::int64_t now_ms) {
  return CaptureTime{path, capture_ms(texts, now_ms),
                     texts.date_time ? std::optional(to_valid_utf8(*texts.date_time))
                                     : std::nullopt};
}

} // namespace

json to_json(const CaptureTimesResult &result) {
  json times = json::array();
  for (const CaptureTime &time : result.times) {
    times.push_back(json{{"path", escape_path(time.path)},
                         {"captureMs", time.capture_ms ? json(*time.capture_ms) : json(nullptr)},
                         {"captureText", optional_text(time.capture_text)}});
  }
  return json{{"times", std::move(times)}, {"read", result.read}, {"cached", result.cached}};
}

CaptureTimesResult read_capture_times(const std::optional<std::string> &folder_path,
                                      const std::vector<CaptureFile> &files, SessionStore *store,
                                      std::int64_t now_ms) {
  const auto cache = folder_cache(folder_path, store);

  // The files of the folder, each with its name there; the others are read and not kept.
  std::vector<std::optional<std::string>> names(files.size());
  std::vector<CaptureKey> keys;
  // Runs parallel to keys: keyed[k] is the index in files of keys[k]. With files 0 and 2 in the
  // folder it holds 0 and 2, and the second answer goes to kept[2].
  std::vector<std::size_t> keyed;
  if (cache) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The name is cut using the folder as the caller wrote it, while the database calls take the
      // resolved folder.
      names[i] = name_in_folder(*folder_path, files[i].path);
      if (names[i]) {
        keys.push_back(CaptureKey{*names[i], files[i].size, files[i].modified_ns});
        keyed.push_back(i);
      }
    }
  }
  std::vector<std::optional<ExifCaptureTexts>> kept(files.size());
  if (cache && !keys.empty()) {
    auto found = cached_capture_texts(*cache->db, cache->folder, keys);
    // A failed lookup leaves kept empty, so each file is read below.
    if (auto *texts = std::get_if<0>(&found)) {
      for (std::size_t k = 0; k < keyed.size(); ++k) {
        kept[keyed[k]] = std::move((*texts)[k]);
      }
    }
  }

  CaptureTimesResult result;
  std::vector<CaptureRecord> to_keep;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CaptureFile &file = files[i];
    if (kept[i]) {
      ++result.cached;
      result.times.push_back(time_of(file.path, *kept[i], now_ms));
      continue;
    }
    // Counts attempts, so a file whose read fails is included.
    ++result.read;
    auto read = read_capture_texts(file.path);
    if (auto *texts = std::get_if<ExifCaptureTexts>(&read)) {
      result.times.push_back(time_of(file.path, *texts, now_ms));
      if (names[i]) {
        to_keep.push_back(CaptureRecord{{*names[i], file.size, file.modified_ns}, *texts});
      }
    } else {
      // The failed file still gets an entry, which keeps times in step with files. It is not
      // stored, so a later call tries it again.
      result.times.push_back(CaptureTime{file.path, std::nullopt, std::nullopt});
    }
  }
  if (cache) {
    // A database that cannot be written only means these files are read again next time.
    (void)keep_capture_texts(*cache->db, cache->folder, to_keep);
  }
  return result;
}
