/*
 * Keeps the rating in a photo's XMP sidecars in step with the culling decision, and can put the
 * earlier rating back or report it as a hint. A decision passes from sidecars_for, which picks the
 * paths, through original_of, which fetches or records the rating found before the first change,
 * to rating_for and then the XMP write. The session store is the shared state: restoring and hint
 * reading look up the same folder and name keys that writing recorded. Failures become notice text
 * in the result, so one bad sidecar does not stop the rest.
 */
#include "commands/sidecars.hpp"

#include "commands/path_escape.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

using json = nlohmann::ordered_json;

struct PathParts {
  std::string folder; // without the trailing "/"
  std::string name;
};

// Gives the folder and name that key a sidecar in the session store, so reading and recording must
// both split paths here. "/a.xmp" gives "/" and "a.xmp"; a bare "a.xmp" gives "." and "a.xmp".
PathParts split(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {".", path};
  }
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(const std::string &folder, const std::string &name) {
  // The root already ends in a slash; adding another would give "//name" and a different path
  // text.
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "IMG_0001.CR2" -> "IMG_0001"; a name without an extension (or a leading dot only) stays.
std::string without_extension(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool exists(const std::string &path) {
  std::error_code ignored;
  // symlink_status does not follow a final link, so a dangling link still counts as existing. A
  // status that cannot be read counts as absent, without an exception.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string file_name(const std::string &path) {
  return split(path).name;
}

// A whole rating of 1 to 5 as written ("3", "3.0").
bool is_positive_rating(const std::optional<std::string> &rating) {
  if (!rating) {
    return false;
  }
  double value = 0;
  const char *begin = rating->data();
  const char *end = begin + rating->size();
  auto [stop, error] = std::from_chars(begin, end, value);
  // The number must span the whole text, so "3 stars" or an empty rating fails, and so does "-1"
  // by its range.
  return error == std::errc() && stop == end && value >= 1 && value <= 5;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The rating the sidecar had before the app first changed it, recording it now when this is the
// first change; the reason when it can be neither found nor recorded.
std::variant<SidecarOriginal, std::string> original_of(const std::string &sidecar_path,
                                                       SessionStore &store) {
  const PathParts parts = split(sidecar_path);
  auto known = store.sidecar_original(parts.folder, parts.name);
  if (auto *error = std::get_if<SqliteError>(&known)) {
    return "the saved sessions cannot be read (" + error->message + ")";
  }
  // A record with no rating is still a record: it means the sidecar had none, and it must not be
  // replaced by what the file holds now.
  if (auto &found = std::get<std::optional<SidecarOriginal>>(known)) {
    return *found;
  }
  SidecarOriginal original;
  // A sidecar that does not exist yet is recorded with no rating. One that exists but cannot be
  // read returns here, before anything is recorded.
  if (exists(sidecar_path)) {
    auto verdict = read_xmp_verdict(sidecar_path);
    if (auto *reason = std::get_if<std::string>(&verdict)) {
      return *reason;
    }
    original.rating = std::get<XmpVerdict>(verdict).rating;
  }
  // The record must be stored before the caller writes the sidecar. Otherwise the next call would
  // take the app's own rating for the original.
  if (auto error = store.remember_sidecar_original(parts.folder, parts.name, original.rating)) {
    return "the saved sessions cannot be written (" + error->message + ")";
  }
  return original;
}

void add_notice(SidecarWriteResult &result, const std::string &sidecar_path,
                const std::string &reason) {
  // The first failure is kept; a photo with two failing sidecars reports just the earlier one.
  if (!result.notice) {
    result.notice = sidecar_notice(sidecar_path, reason);
  }
}

} // namespace

// The order matters to callers: the whole-name form is first and the short form last.
// "/p/IMG_0001.CR2" gives "/p/IMG_0001.CR2.xmp", then "/p/IMG_0001.xmp".
std::vector<std::string> possible_sidecars(const std::string &photo_path) {
  const PathParts parts = split(photo_path);
  std::vector<std::string> paths{photo_path + ".xmp"};
  std::string short_name = join(parts.folder, without_extension(parts.name) + ".xmp");
  if (short_name != paths.front()) {
    paths.push_back(std::move(short_name)); // a photo without an extension has one name only
  }
  return paths;
}

std::vector<std::string> sidecars_for(const std::string &photo_path, SidecarNaming naming) {
  const std::vector<std::string> candidates = possible_sidecars(photo_path);
  std::vector<std::string> found;
  for (const std::string &candidate : candidates) {
    if (exists(candidate)) {
      found.push_back(candidate);
    }
  }
  // `naming` has a say only when neither file exists. With a single candidate, front and back are
  // the same path.
  if (found.empty()) {
    found.push_back(naming == SidecarNaming::with_extension ? candidates.front()
                                                            : candidates.back());
  }
  return found;
}

std::optional<std::string> rating_for(const std::optional<std::string> &decision,
                                      const std::optional<std::string> &original) {
  if (!decision) {
    return original;
  }
  if (*decision == "delete") {
    return "-1";
  }
  if (*decision == "star") {
    return "5";
  }
  // Any decision other than "delete" or "star" is handled as a keep. An original of "3" stays "3",
  // while "-1" or no rating becomes "1".
  return is_positive_rating(original) ? original : std::optional<std::string>("1");
}

std::string sidecar_notice(const std::string &sidecar_path, const std::string &reason) {
  return "Could not update " + file_name(sidecar_path) + ": " + reason;
}

json to_json(const SidecarWriteResult &result) {
  // Starts as an array so that a photo with no sidecar written gives [] and not null.
  json sidecars = json::array();
  for (const std::string &path : result.sidecars) {
    sidecars.push_back(escape_path(path));
  }
  return json{{"file", escape_path(result.file)},
              {"sidecars", std::move(sidecars)},
              {"notice", result.notice ? json(*result.notice) : json(nullptr)}};
}

SidecarWriteResult write_decision_to_sidecars(const std::string &photo_path,
                                              const std::optional<std::string> &decision,
                                              SidecarNaming naming, SidecarMemory memory) {
  SidecarWriteResult result{photo_path, {}, std::nullopt};
  for (const std::string &sidecar : sidecars_for(photo_path, naming)) {
    // Without a store the original could not be recorded, so no sidecar is written at all.
    if (auto *reason = std::get_if<std::string>(&memory)) {
      add_notice(result, sidecar, *reason);
      continue;
    }
    auto original = original_of(sidecar, *std::get<SessionStore *>(memory));
    if (auto *reason = std::get_if<std::string>(&original)) {
      add_notice(result, sidecar, *reason);
      continue;
    }
    // Computed from the recorded original, not from the file's current rating. With an original of
    // "4", "star" writes "5", and a later "keep" writes "4" again.
    const auto rating = rating_for(decision, std::get<SidecarOriginal>(original).rating);
    if (auto failure = write_xmp_rating(sidecar, rating)) {
      add_notice(result, sidecar, *failure);
      continue;
    }
    // Reached after a successful write only. One sidecar may be listed here while the other one
    // supplies the notice.
    result.sidecars.push_back(sidecar);
  }
  return result;
}

std::vector<SidecarWriteResult> restore_sidecar_ratings(const std::vector<std::string> &photo_paths,
                                                        SidecarMemory memory) {
  std::vector<SidecarWriteResult> results;
  for (const std::string &photo_path : photo_paths) {
    SidecarWriteResult result{photo_path, {}, std::nullopt};
    // Looks at both names, not at what sidecars_for would choose, because the record in the store
    // decides whether a sidecar is restored.
    for (const std::string &sidecar : possible_sidecars(photo_path)) {
      if (auto *reason = std::get_if<std::string>(&memory)) {
        add_notice(result, sidecar, *reason);
        // The same reason would hold for the other name, so one notice is enough.
        break;
      }
      const PathParts parts = split(sidecar);
      auto known = std::get<SessionStore *>(memory)->sidecar_original(parts.folder, parts.name);
      if (auto *error = std::get_if<SqliteError>(&known)) {
        add_notice(result, sidecar, "the saved sessions cannot be read (" + error->message + ")");
        continue;
      }
      const auto &original = std::get<std::optional<SidecarOriginal>>(known);
      if (!original) {
        continue; // never changed by the app: nothing to give back
      }
      // An original without a rating is passed on as empty. The record is not erased here, so a
      // later decision still starts from the same original.
      if (auto failure = write_xmp_rating(sidecar, original->rating)) {
        add_notice(result, sidecar, *failure);
        continue;
      }
      result.sidecars.push_back(sidecar);
    }
    results.push_back(std::move(result));
  }
  return results;
}

json to_json(const std::vector<SidecarHint> &hints) {
  json list = json::array();
  for (const SidecarHint &hint : hints) {
    list.push_back(json{{"file", escape_path(hint.file)},
                        {"rating", hint.rating ? json(*hint.rating) : json(nullptr)},
                        {"label", hint.label ? json(*hint.label) : json(nullptr)}});
  }
  return list;
}

std::vector<SidecarHint> read_sidecar_hints(const std::vector<std::string> &photo_paths,
                                            SidecarMemory memory) {
  std::vector<SidecarHint> hints;
  for (const std::string &photo_path : photo_paths) {
    for (const std::string &sidecar : possible_sidecars(photo_path)) {
      if (!exists(sidecar)) {
        continue;
      }
      auto verdict = read_xmp_verdict(sidecar);
      if (!std::holds_alternative<XmpVerdict>(verdict)) {
        // Moves on to the other name, so a broken "IMG_0001.CR2.xmp" does not hide a readable
        // "IMG_0001.xmp".
        continue; // a hint only: an unreadable sidecar says nothing
      }
      SidecarHint hint{photo_path, std::get<XmpVerdict>(verdict).rating,
                       std::get<XmpVerdict>(verdict).label};
      // What the app wrote is its own decision, not another tool's: the hint is what the
      // sidecar held before.
      if (auto **store = std::get_if<SessionStore *>(&memory)) {
        const PathParts parts = split(sidecar);
        auto known = (*store)->sidecar_original(parts.folder, parts.name);
        // Replaces the rating only when a record was found. A store error leaves the rating as
        // read from the file, and a record without a rating clears it. The label is always the
        // file's current one.
        if (auto *found = std::get_if<std::optional<SidecarOriginal>>(&known); found && *found) {
          hint.rating = (*found)->rating;
        }
      }
      if (hint.rating || hint.label) {
        hints.push_back(std::move(hint));
      }
      // The first readable sidecar settles the photo, even when it has neither rating nor label,
      // so a photo gives one hint at most.
      break;
    }
  }
  return hints;
}

// The returned pointer refers to the calling thread's own store and must not be used after that
// thread ends.
SidecarMemory sidecar_memory() {
  thread_local std::optional<SessionStore> store;
  if (store) {
    return &*store;
  }
  std::string state_dir;
  // A relative value is ignored just like an unset one, and HOME is tried next.
  if (const char *state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
    state_dir = state;
  } else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    state_dir = std::string(home) + "/.local/state";
  } else {
    return std::string("no folder for the saved sessions (HOME is not set)");
  }
  const std::string folder = state_dir + "/velmora";
  // The folder has to exist before the database file in it can be opened.
  if (auto made = make_folders(folder); !made) {
    return "the saved sessions cannot be kept (" + error_text(made.error()) + ")";
  }
  auto opened = SessionStore::open(folder + "/sessions.sqlite3", now_ms());
  if (auto *error = std::get_if<SqliteError>(&opened)) {
    return "the saved sessions cannot be opened (" + error->message + ")";
  }
  // Filled only on success, so after a failure the next call tries everything again.
  store.emplace(std::move(std::get<SessionStore>(opened)));
  return &*store;
}
