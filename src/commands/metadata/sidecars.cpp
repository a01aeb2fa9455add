#include "commands/metadata/sidecars.hpp"

#include "platform/exiv2_metadata.hpp"
#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "text/path_escape.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace {

using json = nlohmann::ordered_json;

struct PathParts {
  std::string folder; // without the trailing "/"
  std::string name;
};

PathParts split(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return {".", path};
  }
  return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::string join(const std::string &folder, const std::string &name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// "IMG_0001.CR2" -> "IMG_0001"; a name without an extension (or a leading dot only) stays.
std::string without_extension(const std::string &name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool exists(const std::string &path) {
  std::error_code ignored;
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
  return error == std::errc() && stop == end && value >= 1 && value <= 5;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A sidecar's rating and label as they are now (none for a missing sidecar); the reason when it
// cannot be read.
std::variant<XmpVerdict, std::string> current_verdict(const std::string &path) {
  if (!exists(path)) {
    return XmpVerdict{};
  }
  return read_xmp_verdict(path);
}

std::string read_failure(const SqliteError &error) {
  return "the saved sessions cannot be read (" + error.message + ")";
}

std::string write_failure(const SqliteError &error) {
  return "the saved sessions cannot be written (" + error.message + ")";
}

// One property of one sidecar, with the store that remembers what it held before the app's
// changes.
struct PropertyInSidecar {
  SessionStore &store;
  SidecarProperty property;
  std::string folder;
  std::string name;
  // The property as the sidecar holds it now.
  std::optional<std::string> current;
};

// What becomes of one property in a write: the value to write (none: the property is left as it
// is), and what the memory of it is told once the write went through.
struct PropertyStep {
  std::optional<std::optional<std::string>> write;
  enum class Then { nothing, remember_written, forget } then = Then::nothing;
};

using StepOrReason = std::variant<PropertyStep, std::string>;

// The value other tools gave the property: what it holds now, unless that is the app's own last
// write, in which case the value from before the app's changes. Records it as the value to give
// back when this is the app's first change, or when another tool changed the property since the
// app last wrote it.
std::variant<std::optional<std::string>, std::string>
value_of_other_tools(const PropertyInSidecar &at) {
  auto known = at.store.sidecar_original(at.property, at.folder, at.name);
  if (auto *error = std::get_if<SqliteError>(&known)) {
    return read_failure(*error);
  }
  const auto &original = std::get<std::optional<SidecarOriginal>>(known);
  if (!original) {
    if (auto error =
            at.store.remember_sidecar_original(at.property, at.folder, at.name, at.current)) {
      return write_failure(*error);
    }
    return at.current;
  }
  if (!original->written || *original->written == at.current) {
    return original->value;
  }
  if (auto error = at.store.rebase_sidecar_original(at.property, at.folder, at.name, at.current)) {
    return write_failure(*error);
  }
  return at.current;
}

// Gives the property back its value from before the app's changes, when it still holds what the
// app wrote; either way the app lets go of it. A property the app never changed is left alone.
StepOrReason give_back(const PropertyInSidecar &at) {
  auto known = at.store.sidecar_original(at.property, at.folder, at.name);
  if (auto *error = std::get_if<SqliteError>(&known)) {
    return read_failure(*error);
  }
  const auto &original = std::get<std::optional<SidecarOriginal>>(known);
  if (!original) {
    return PropertyStep{};
  }
  PropertyStep step{std::nullopt, PropertyStep::Then::forget};
  if (!original->written || *original->written == at.current) {
    step.write = original->value;
  }
  return step;
}

// Writes the value `make` makes of what other tools gave the property, to be remembered as the
// app's own once the write went through.
template <typename Make>
StepOrReason write_over_other_tools(const PropertyInSidecar &at, Make make) {
  auto others = value_of_other_tools(at);
  if (auto *reason = std::get_if<std::string>(&others)) {
    return *reason;
  }
  return PropertyStep{make(std::get<std::optional<std::string>>(others)),
                      PropertyStep::Then::remember_written};
}

StepOrReason rating_step(const PropertyInSidecar &at, const PhotoMarks &marks) {
  if (!marks.decision && marks.stars == 0) {
    return give_back(at);
  }
  return write_over_other_tools(at, [&marks](const std::optional<std::string> &others) {
    return rating_for(marks.decision, others, marks.stars);
  });
}

StepOrReason label_step(const PropertyInSidecar &at, const PhotoMarks &marks) {
  if (!marks.label) {
    return give_back(at);
  }
  return write_over_other_tools(
      at, [&marks](const std::optional<std::string> &) { return xmp_label_for(marks.label); });
}

// Tells the memory of the property what became of it once the write went through.
std::optional<std::string> finish(const PropertyInSidecar &at, const PropertyStep &step) {
  SqliteStatus error;
  if (step.then == PropertyStep::Then::remember_written) {
    error = at.store.remember_sidecar_written(at.property, at.folder, at.name, *step.write);
  } else if (step.then == PropertyStep::Then::forget) {
    error = at.store.forget_sidecar(at.property, at.folder, at.name);
  }
  if (error) {
    return write_failure(*error);
  }
  return std::nullopt;
}

// Makes one sidecar say `marks` (see write_marks_to_sidecars), in one write of the file.
std::optional<std::string> write_one(const std::string &sidecar_path, const PhotoMarks &marks,
                                     SessionStore &store) {
  auto now = current_verdict(sidecar_path);
  if (auto *reason = std::get_if<std::string>(&now)) {
    return *reason;
  }
  const XmpVerdict &current = std::get<XmpVerdict>(now);
  const PathParts parts = split(sidecar_path);
  const PropertyInSidecar rating{store, SidecarProperty::rating, parts.folder, parts.name,
                                 current.rating};
  const PropertyInSidecar label{store, SidecarProperty::label, parts.folder, parts.name,
                                current.label};
  auto rating_change = rating_step(rating, marks);
  if (auto *reason = std::get_if<std::string>(&rating_change)) {
    return *reason;
  }
  auto label_change = label_step(label, marks);
  if (auto *reason = std::get_if<std::string>(&label_change)) {
    return *reason;
  }
  const auto &rating_plan = std::get<PropertyStep>(rating_change);
  const auto &label_plan = std::get<PropertyStep>(label_change);
  if (auto failure =
          write_xmp_verdict(sidecar_path, XmpVerdictChange{rating_plan.write, label_plan.write})) {
    return failure;
  }
  if (auto failure = finish(rating, rating_plan)) {
    return failure;
  }
  return finish(label, label_plan);
}

// True when the app remembers a change of its own to either property of the sidecar; the reason
// when the memory cannot be read.
std::variant<bool, std::string> app_has_changed(SessionStore &store, const std::string &sidecar) {
  const PathParts parts = split(sidecar);
  for (SidecarProperty property : {SidecarProperty::rating, SidecarProperty::label}) {
    auto known = store.sidecar_original(property, parts.folder, parts.name);
    if (auto *error = std::get_if<SqliteError>(&known)) {
      return read_failure(*error);
    }
    if (std::get<std::optional<SidecarOriginal>>(known)) {
      return true;
    }
  }
  return false;
}

bool says_nothing(const PhotoMarks &marks) {
  return !marks.decision && marks.stars == 0 && !marks.label;
}

// Why the sidecars cannot say `marks`; none when they can.
std::optional<std::string> unwritable_marks(const PhotoMarks &marks) {
  if (marks.stars < 0 || marks.stars > kMaxStars) {
    return "stars must be 0 to 5";
  }
  if (marks.label && !is_colour_label(*marks.label)) {
    return "the label must be red, yellow, green or blue";
  }
  return std::nullopt;
}

bool has_xmp_extension(std::string_view name) {
  if (name.size() < 4) {
    return false;
  }
  std::string ext(name.substr(name.size() - 4));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".xmp";
}

// The names of the other files in the photo's folder whose name without its extension is the
// photo's (sidecars aside).
std::vector<std::string> stem_sharers(const std::string &photo_path) {
  const PathParts parts = split(photo_path);
  const std::string stem = without_extension(parts.name);
  auto entries = list_regular_files(parts.folder, [&](std::string_view name) {
    return name != parts.name && !has_xmp_extension(name) &&
           without_extension(std::string(name)) == stem;
  });
  std::vector<std::string> names;
  if (entries) {
    for (FolderEntry &entry : entries.value()) {
      names.push_back(std::move(entry.name));
    }
  }
  return names;
}

void add_notice(SidecarWriteResult &result, const std::string &sidecar_path,
                const std::string &reason) {
  if (!result.notice) {
    result.notice = sidecar_notice(sidecar_path, reason);
  }
}

} // namespace

bool is_absolute_path(const std::string &path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

std::vector<std::string> possible_sidecars(const std::string &photo_path) {
  const PathParts parts = split(photo_path);
  std::vector<std::string> paths{photo_path + ".xmp"};
  std::string short_name = join(parts.folder, without_extension(parts.name) + ".xmp");
  if (short_name != paths.front()) {
    paths.push_back(std::move(short_name)); // a photo without an extension has one name only
  }
  return paths;
}

bool shares_its_stem(const std::string &photo_path, const std::optional<std::string> &companion) {
  const std::string companion_name = companion ? file_name(*companion) : std::string();
  for (const std::string &name : stem_sharers(photo_path)) {
    if (name != companion_name) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> sidecars_for(const std::string &photo_path, SidecarNaming naming,
                                      const std::optional<std::string> &companion) {
  const std::vector<std::string> candidates = possible_sidecars(photo_path);
  if (shares_its_stem(photo_path, companion)) {
    return {candidates.front()}; // the short name would be another photo's sidecar too
  }
  std::vector<std::string> found;
  for (const std::string &candidate : candidates) {
    if (exists(candidate)) {
      found.push_back(candidate);
    }
  }
  if (found.empty()) {
    found.push_back(naming == SidecarNaming::with_extension ? candidates.front()
                                                            : candidates.back());
  }
  return found;
}

std::vector<std::vector<std::string>>
sidecars_travelling_with(const std::vector<std::string> &files) {
  std::vector<std::vector<std::string>> travelling(files.size());
  std::unordered_map<std::string, std::size_t> last_with_short_name;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!is_absolute_path(files[i])) {
      continue;
    }
    const std::vector<std::string> candidates = possible_sidecars(files[i]);
    if (exists(candidates.front())) {
      travelling[i].push_back(candidates.front());
    }
    if (candidates.size() > 1 && exists(candidates.back())) {
      last_with_short_name[candidates.back()] = i;
    }
  }
  const std::unordered_set<std::string> batch(files.begin(), files.end());
  for (const auto &[short_name, i] : last_with_short_name) {
    const std::string folder = split(files[i]).folder;
    bool all_in_batch = true;
    for (const std::string &name : stem_sharers(files[i])) {
      all_in_batch = all_in_batch && batch.contains(join(folder, name));
    }
    if (all_in_batch) {
      travelling[i].push_back(short_name);
    }
  }
  return travelling;
}

std::optional<std::string> rating_for(const std::optional<std::string> &decision,
                                      const std::optional<std::string> &others, int stars) {
  if (decision == "delete") {
    return "-1";
  }
  if (stars >= 1 && stars <= kMaxStars) {
    return std::to_string(stars);
  }
  if (!decision) {
    return others;
  }
  if (*decision == "star") {
    return "5";
  }
  return is_positive_rating(others) ? others : std::optional<std::string>("1");
}

std::optional<std::string> xmp_label_for(const std::optional<std::string> &label) {
  if (!label || !is_colour_label(*label)) {
    return std::nullopt;
  }
  std::string text = *label;
  text.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(text.front())));
  return text;
}

std::string sidecar_notice(const std::string &sidecar_path, const std::string &reason) {
  return "Could not update " + file_name(sidecar_path) + ": " + reason;
}

json to_json(const SidecarWriteResult &result) {
  json sidecars = json::array();
  for (const std::string &path : result.sidecars) {
    sidecars.push_back(escape_path(path));
  }
  return json{{"file", escape_path(result.file)},
              {"sidecars", std::move(sidecars)},
              {"notice", result.notice ? json(*result.notice) : json(nullptr)}};
}

SidecarWriteResult write_marks_to_sidecars(const std::string &photo_path, const PhotoMarks &marks,
                                           SidecarNaming naming, SidecarMemory memory,
                                           const std::optional<std::string> &companion) {
  SidecarWriteResult result{photo_path, {}, std::nullopt};
  if (!is_absolute_path(photo_path)) {
    add_notice(result, photo_path + ".xmp", kSidecarPathMustBeAbsolute);
    return result;
  }
  if (auto reason = unwritable_marks(marks)) {
    add_notice(result, photo_path + ".xmp", *reason);
    return result;
  }
  if (says_nothing(marks)) {
    return restore_sidecar_ratings({photo_path}, memory).front();
  }
  for (const std::string &sidecar : sidecars_for(photo_path, naming, companion)) {
    if (auto *reason = std::get_if<std::string>(&memory)) {
      add_notice(result, sidecar, *reason);
      continue;
    }
    if (auto failure = write_one(sidecar, marks, *std::get<SessionStore *>(memory))) {
      add_notice(result, sidecar, *failure);
      continue;
    }
    result.sidecars.push_back(sidecar);
  }
  return result;
}

SidecarWriteResult write_decision_to_sidecars(const std::string &photo_path,
                                              const std::optional<std::string> &decision,
                                              SidecarNaming naming, SidecarMemory memory,
                                              const std::optional<std::string> &companion) {
  return write_marks_to_sidecars(photo_path, PhotoMarks{decision, 0, std::nullopt}, naming,
                                 std::move(memory), companion);
}

namespace {

// Runs `change` on each sidecar of the photo that the app has written before (the store
// remembers what it held then); a sidecar the app never wrote is left to the photographer.
template <typename Change>
SidecarWriteResult change_app_written_sidecars(const std::string &photo_path, SidecarMemory memory,
                                               Change change) {
  SidecarWriteResult result{photo_path, {}, std::nullopt};
  if (!is_absolute_path(photo_path)) {
    add_notice(result, photo_path + ".xmp", kSidecarPathMustBeAbsolute);
    return result;
  }
  for (const std::string &sidecar : possible_sidecars(photo_path)) {
    if (auto *reason = std::get_if<std::string>(&memory)) {
      add_notice(result, sidecar, *reason);
      break;
    }
    SessionStore &store = *std::get<SessionStore *>(memory);
    auto changed = app_has_changed(store, sidecar);
    if (auto *reason = std::get_if<std::string>(&changed)) {
      add_notice(result, sidecar, *reason);
      continue;
    }
    if (!std::get<bool>(changed)) {
      continue;
    }
    if (std::optional<std::string> failure = change(sidecar, store)) {
      add_notice(result, sidecar, *failure);
      continue;
    }
    result.sidecars.push_back(sidecar);
  }
  return result;
}

} // namespace

std::vector<SidecarWriteResult> restore_sidecar_ratings(const std::vector<std::string> &photo_paths,
                                                        const SidecarMemory &memory) {
  std::vector<SidecarWriteResult> results;
  results.reserve(photo_paths.size());
  for (const std::string &photo_path : photo_paths) {
    results.push_back(change_app_written_sidecars(
        photo_path, memory, [](const std::string &sidecar, SessionStore &store) {
          return write_one(sidecar, PhotoMarks{}, store);
        }));
  }
  return results;
}

namespace {

PhotoMarks marks_of(const SavedDecision &photo) {
  return PhotoMarks{photo.decision, photo.stars, photo.label};
}

} // namespace

std::vector<SidecarWriteResult> bring_sidecars_up_to_date(const std::vector<SavedDecision> &photos,
                                                          const SidecarMemory &memory) {
  // Only the sidecars the app has written follow the saved decisions: one it never wrote waits
  // for the photographer's next decision, as the setting says.
  std::vector<SidecarWriteResult> results;
  results.reserve(photos.size());
  for (const SavedDecision &photo : photos) {
    results.push_back(change_app_written_sidecars(
        photo.path, memory, [&photo](const std::string &sidecar, SessionStore &store) {
          if (auto reason = unwritable_marks(marks_of(photo))) {
            return reason;
          }
          return write_one(sidecar, marks_of(photo), store);
        }));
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
    if (!is_absolute_path(photo_path)) {
      continue;
    }
    for (const std::string &sidecar : possible_sidecars(photo_path)) {
      if (!exists(sidecar)) {
        continue;
      }
      auto verdict = read_xmp_verdict(sidecar);
      if (!std::holds_alternative<XmpVerdict>(verdict)) {
        continue; // a hint only: an unreadable sidecar says nothing
      }
      SidecarHint hint{photo_path, std::get<XmpVerdict>(verdict).rating,
                       std::get<XmpVerdict>(verdict).label};
      // What the app wrote is its own decision, not another tool's: the hint is what the
      // sidecar held before.
      if (auto **store = std::get_if<SessionStore *>(&memory)) {
        const PathParts parts = split(sidecar);
        for (auto [property, value] : {std::pair{SidecarProperty::rating, &hint.rating},
                                       std::pair{SidecarProperty::label, &hint.label}}) {
          auto known = (*store)->sidecar_original(property, parts.folder, parts.name);
          if (auto *found = std::get_if<std::optional<SidecarOriginal>>(&known); found && *found) {
            *value = (*found)->value;
          }
        }
      }
      if (hint.rating || hint.label) {
        hints.push_back(std::move(hint));
      }
      break;
    }
  }
  return hints;
}

SidecarMemory sidecar_memory(const std::string &sessions_path) {
  if (sessions_path.empty()) {
    return std::string("no folder for the saved sessions (HOME is not set)");
  }
  thread_local std::optional<SessionStore> store;
  thread_local std::string store_path;
  if (store && store_path == sessions_path) {
    return &*store;
  }
  const std::string folder = std::filesystem::path(sessions_path).parent_path().string();
  if (auto made = make_folders(folder); !made) {
    return "the saved sessions cannot be kept (" + error_text(made.error()) + ")";
  }
  auto opened = SessionStore::open(sessions_path, now_ms());
  if (auto *error = std::get_if<SqliteError>(&opened)) {
    return "the saved sessions cannot be opened (" + error->message + ")";
  }
  store.emplace(std::move(std::get<SessionStore>(opened)));
  store_path = sessions_path;
  return &*store;
}
