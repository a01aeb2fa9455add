/*
 * Keeps each folder's photo decisions and view, and the list of recent sessions, in a store that
 * may be unavailable for a while. A change is checked, its folder resolved, then wrapped in a
 * closure and queued by add(). flush() opens the store if needed and runs the queue from the
 * front, stopping at the first failure so that changes keep their order. Reads follow a flush, so
 * they see what it wrote. The methods share the queue, the last error and a notice that is handed
 * out once.
 */
#include "commands/sessions/session_book.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"
#include "text/json_text.hpp"
#include "text/path_escape.hpp"
#include "text/path_names.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace {

// The folder part of `path` ("" for a bare name).
std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The last part of a folder's path, for display.
std::string last_part(const std::string &path) {
  // "/photos/trip" gives "trip"; "/" ends in its own slash and is returned whole, so the root
  // still has a name to show.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// The saved photos' files as a listing of `folder` finds them now (regular files, links not
// followed); files moved away are not looked for. A photo of a sub-folder (a memory card's
// DCIM/100NIKON) is saved under its path below `folder` and found in that sub-folder. An
// unreadable folder lists none.
std::vector<ListedFile> saved_files_in(const std::string &folder,
                                       const std::vector<SavedPhoto> &saved) {
  // The names looked for, by the sub-folder that holds them ("" for the folder itself).
  std::map<std::string, std::unordered_set<std::string_view>> names_by_folder;
  for (const SavedPhoto &photo : saved) {
    if (!photo.moved) {
      const std::string_view name = photo.name;
      // "DCIM/100NIKON/a.nef" is filed as "a.nef" under "DCIM/100NIKON", and a bare "a.nef" under
      // "". The views point into the strings of `saved`, which must stay unchanged while the map
      // is in use.
      const std::size_t slash = name.rfind('/');
      const std::string sub = slash == std::string_view::npos ? "" : photo.name.substr(0, slash);
      names_by_folder[sub].insert(slash == std::string_view::npos ? name : name.substr(slash + 1));
    }
  }
  std::vector<ListedFile> files;
  for (const auto &entry : names_by_folder) {
    const std::string &sub = entry.first;
    const std::unordered_set<std::string_view> &names = entry.second;
    // The sub-folder comes from a saved name, so it is checked before being joined to `folder`;
    // one that fails the check lists nothing.
    if (!sub.empty() && !is_path_below(sub)) {
      continue;
    }
    auto entries =
        list_regular_files(sub.empty() ? folder : join_path(folder, sub),
                           [&names](std::string_view name) { return names.contains(name); });
    if (!entries) {
      continue;
    }
    for (FolderEntry &listed : entries.value()) {
      // The sub-folder is put back in front, so the listed name has the same form as the saved
      // one.
      std::string name = sub.empty() ? std::move(listed.name) : join_path(sub, listed.name);
      files.push_back(ListedFile{std::move(name), listed.size, listed.modified_ns});
    }
  }
  return files;
}

// Why the stars or label of `file` cannot be saved; none when they can.
std::optional<std::string> unsavable_marks(const SavedPhoto &file) {
  if (file.stars < 0 || file.stars > kMaxStars) {
    return "stars must be 0 to 5, not " + std::to_string(file.stars);
  }
  if (file.label && !is_colour_label(*file.label)) {
    return "the label must be red, yellow, green or blue, not \"" + to_valid_utf8(*file.label) +
           "\"";
  }
  return std::nullopt;
}

// Walks the parts between slashes, so only a whole ".." counts: "/a/../b" has one, "/a/..b" has
// none. When no slash is left, `end` becomes the path's size, and the next `start` lies past it
// and ends the loop.
bool has_parent_part(const std::string &path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

} // namespace

std::optional<std::string> malformed_folder_path(const std::string &folder_path) {
  if (folder_path.empty()) {
    return "no folder was given";
  }
  // System calls read a path as a C string and would stop at the NUL, reaching a different folder
  // than the one named.
  if (folder_path.find('\0') != std::string::npos) {
    return "the folder path holds a NUL character";
  }
  if (folder_path.front() != '/') {
    return "the folder path is not absolute";
  }
  if (has_parent_part(folder_path)) {
    return "the folder path holds \"..\"";
  }
  return std::nullopt;
}

// Both alternatives are strings, so only the index tells them apart: 0 is the folder's real path,
// 1 is the reason for refusal. Reading by type would not compile.
std::variant<std::string, std::string> resolve_session_folder(const std::string &folder_path) {
  using Answer = std::variant<std::string, std::string>;
  if (auto reason = malformed_folder_path(folder_path)) {
    return Answer(std::in_place_index<1>, std::move(*reason));
  }
  // The real path is what sessions are keyed by, so two paths that reach one folder through links
  // share a session.
  auto real = real_path(folder_path);
  if (!real || !is_folder(real.value())) {
    return Answer(std::in_place_index<1>, kFolderNotFound);
  }
  return Answer(std::in_place_index<0>, std::move(real.value()));
}

std::int64_t milliseconds_now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

nlohmann::ordered_json to_json(const SaveStatus &status) {
  nlohmann::ordered_json json;
  json["saved"] = status.saved;
  json["pending"] = status.pending;
  json["error"] = optional_text(status.error);
  return json;
}

nlohmann::ordered_json to_json(const OpenedSession &session) {
  nlohmann::ordered_json saved = nlohmann::ordered_json::array();
  for (const SavedPhoto &photo : session.saved) {
    nlohmann::ordered_json entry;
    entry["fileName"] = escape_path(photo.name);
    entry["decision"] = optional_text(photo.decision);
    entry["rotation"] = photo.rotation;
    entry["stars"] = photo.stars;
    entry["label"] = optional_text(photo.label);
    saved.push_back(std::move(entry));
  }
  nlohmann::ordered_json json;
  // The folder is empty when the open was refused, and is then sent as null.
  json["folder"] = session.folder.empty() ? nlohmann::ordered_json(nullptr)
                                          : nlohmann::ordered_json(escape_path(session.folder));
  json["saved"] = std::move(saved);
  json["notice"] = optional_text(session.notice);
  json["status"] = to_json(session.status);
  json["view"] = session.view ? nlohmann::ordered_json(to_valid_utf8(*session.view))
                              : nlohmann::ordered_json(nullptr);
  return json;
}

nlohmann::ordered_json to_json(const RecentSessions &recent) {
  nlohmann::ordered_json sessions = nlohmann::ordered_json::array();
  for (const RecentSession &session : recent.sessions) {
    nlohmann::ordered_json entry;
    entry["folder"] = escape_path(session.folder);
    entry["name"] = to_valid_utf8(session.name);
    entry["photoCount"] = session.photo_count;
    entry["decided"] = session.decided;
    entry["openedMs"] = session.opened_ms;
    entry["exists"] = session.exists;
    sessions.push_back(std::move(entry));
  }
  nlohmann::ordered_json json;
  json["sessions"] = std::move(sessions);
  json["status"] = to_json(recent.status);
  return json;
}

SessionBook::SessionBook(std::string database_path, std::function<std::int64_t()> clock)
    : path_(std::move(database_path)), clock_(std::move(clock)) {}

// Opens the store on first use, and again after flush() has dropped a damaged one. A failure sets
// error_ and returns null without being remembered otherwise, so each later call tries again from
// the start.
SessionStore *SessionBook::store() {
  if (store_) {
    return &*store_;
  }
  if (path_.empty()) {
    error_ = "there is no folder to keep sessions in";
    return nullptr;
  }
  const std::string folder = folder_of(path_);
  if (auto made = make_folders(folder); !made) {
    error_ = "cannot make " + folder + ": " + error_text(made.error());
    return nullptr;
  }
  auto opened = SessionStore::open(path_, clock_());
  if (auto *error = std::get_if<SqliteError>(&opened)) {
    error_ = error->reason();
    return nullptr;
  }
  store_.emplace(std::move(std::get<SessionStore>(opened)));
  // Held here until open_listed hands it to a caller, since the store may be opened by a call
  // whose answer has no place for a notice.
  notice_ = store_->notice();
  return &*store_;
}

SaveStatus SessionBook::status() const {
  // "Saved" means that nothing is waiting. The error is separate: with an empty queue and a store
  // that will not open, saved is true and error is set.
  return SaveStatus{pending_.empty(), pending_.size(), error_};
}

SaveStatus SessionBook::flush() {
  // The store is opened even when nothing is waiting; recent() relies on this, as it reads store_
  // right after flushing.
  SessionStore *opened = store();
  if (opened == nullptr) {
    return status();
  }
  // A change leaves the queue only once it has succeeded. With A, B and C waiting and B failing, A
  // is gone, and the next flush starts at B.
  while (!pending_.empty()) {
    if (auto error = pending_.front()(*opened)) {
      error_ = error->reason();
      if (error->is_corruption()) {
        // Damaged while open: the next attempt opens it anew, which sets the damaged file aside.
        store_.reset();
      }
      return status();
    }
    pending_.pop_front();
  }
  // Reached only with an empty queue, so an error from an earlier attempt is not reported after
  // everything was written.
  error_.reset();
  return status();
}

// The status returned covers the whole queue: a new change can be reported as unsaved because an
// older one before it failed.
SaveStatus SessionBook::add(Write write) {
  pending_.push_back(std::move(write));
  return flush();
}

OpenedSession SessionBook::open(const std::string &folder_path,
                                const std::vector<ListedFile> &files, std::int64_t photo_count) {
  // The caller has already listed the folder, so its list is used and the disk is not read again.
  return open_listed(
      folder_path, photo_count,
      [&files](const std::string &, const std::vector<SavedPhoto> &) { return files; });
}

OpenedSession SessionBook::open(const std::string &folder_path, std::int64_t photo_count) {
  return open_listed(folder_path, photo_count, saved_files_in);
}

OpenedSession SessionBook::open_listed(const std::string &folder_path, std::int64_t photo_count,
                                       const FileLister &listed) {
  OpenedSession session;
  auto real = resolve_session_folder(folder_path);
  if (real.index() == 1) {
    session.status = refused(std::get<1>(real));
    return session;
  }
  session.folder = std::get<0>(real);
  const std::int64_t count = photo_count;
  const std::int64_t now = clock_();
  // The closure may run in a later flush, so it owns the folder text and carries the time of this
  // call.
  session.status = add([folder = session.folder, count, now](SessionStore &store) {
    return store.open_session(folder, count, now);
  });
  // Tests the store, not the write: if the write failed but the store is still open, what was
  // saved earlier is still returned. A read failure replaces the error text and leaves the saved
  // flag alone.
  if (store_) {
    auto saved = store_->saved_photos(session.folder);
    if (auto *photos = std::get_if<std::vector<SavedPhoto>>(&saved)) {
      for (SavedPhoto &photo : still_valid(*photos, listed(session.folder, *photos))) {
        if (!photo.moved) {
          session.saved.push_back(std::move(photo));
        }
      }
    } else {
      session.status.error = std::get<SqliteError>(saved).reason();
    }
    auto view = store_->saved_view(session.folder);
    if (auto *text = std::get_if<std::optional<std::string>>(&view)) {
      session.view = std::move(*text);
    } else {
      session.status.error = std::get<SqliteError>(view).reason();
    }
  }
  // Taking the notice empties it, so only one open reports it. A refused folder returns above and
  // leaves it for the next open.
  session.notice = std::exchange(notice_, std::nullopt);
  return session;
}

// The refused change was never queued, so `pending` still counts only older changes. The reason
// goes into this answer and not into error_, so later statuses do not repeat it.
SaveStatus SessionBook::refused(const std::string &reason) const {
  SaveStatus refusal = status();
  refusal.saved = false;
  refusal.error = reason;
  return refusal;
}

// `change` is called before this returns, and only for a folder that resolved, so callers may let
// it capture their arguments by reference. The Write it makes can wait in the queue long after the
// caller is gone and must own all it uses.
SaveStatus SessionBook::in_folder(const std::string &folder_path,
                                  const std::function<Write(std::string folder)> &change) {
  auto real = resolve_session_folder(folder_path);
  if (real.index() == 1) {
    return refused(std::get<1>(real));
  }
  return add(change(std::move(std::get<0>(real))));
}

SaveStatus SessionBook::save(const std::string &folder_path, std::vector<SavedPhoto> files) {
  // Checked here, not left to the database: a change it refuses would stay first in line and
  // hold back every change after it.
  for (const SavedPhoto &file : files) {
    if (auto reason = unsavable_marks(file)) {
      return refused(*reason);
    }
  }
  const std::int64_t now = clock_();
  // The time is set when the change is asked for, not when it is written, so a save that waits in
  // the queue keeps its true time. Saving a photo also clears its moved mark.
  for (SavedPhoto &file : files) {
    file.changed_ms = now;
    file.moved.reset();
  }
  return in_folder(folder_path, [&files](std::string folder) -> Write {
    return [folder = std::move(folder), files = std::move(files)](SessionStore &store) {
      return store.save_photos(folder, files);
    };
  });
}

SaveStatus SessionBook::save_view(const std::string &folder_path, std::string view) {
  // A view of exactly kMaxViewBytes is accepted. The check comes before queueing, as an oversized
  // view could otherwise block the changes behind it.
  if (view.size() > kMaxViewBytes) {
    return refused("the view is larger than 64 KiB");
  }
  return in_folder(folder_path, [&view](std::string folder) -> Write {
    return [folder = std::move(folder), view = std::move(view)](SessionStore &store) {
      return store.save_view(folder, view);
    };
  });
}

SaveStatus SessionBook::start_fresh(const std::string &folder_path) {
  const std::int64_t now = clock_();
  return in_folder(folder_path, [now](std::string folder) -> Write {
    return [folder = std::move(folder), now](SessionStore &store) {
      return store.start_fresh(folder, now);
    };
  });
}

SaveStatus SessionBook::mark_moved(const std::string &folder_path, std::vector<std::string> names,
                                   const std::string &how) {
  const std::int64_t now = clock_();
  return in_folder(folder_path, [&names, &how, now](std::string folder) -> Write {
    // `names` is moved and `how` is copied into the closure, because both references end with this
    // call.
    return [folder = std::move(folder), names = std::move(names), how, now](SessionStore &store) {
      return store.mark_moved(folder, names, how, now);
    };
  });
}

SaveStatus SessionBook::forget(const std::string &folder_path) {
  auto real = resolve_session_folder(folder_path);
  // Only a missing folder is let through. If "/photos/trip" was deleted, its session can still be
  // forgotten, but a relative path or one with ".." is refused as elsewhere.
  if (real.index() == 1 && std::get<1>(real) != kFolderNotFound) {
    return refused(std::get<1>(real));
  }
  // A folder that is gone is forgotten under the path its session was saved with.
  std::string folder = real.index() == 0 ? std::get<0>(real) : folder_path;
  return add([folder = std::move(folder)](SessionStore &store) { return store.forget(folder); });
}

RecentSessions SessionBook::recent(int limit) {
  RecentSessions recent;
  // Flushing first lets waiting changes count in the list. If the store cannot be opened, the list
  // is empty and the status says why.
  recent.status = flush();
  if (!store_) {
    return recent;
  }
  auto listed = store_->recent(limit);
  if (auto *error = std::get_if<SqliteError>(&listed)) {
    recent.status.error = error->reason();
    return recent;
  }
  for (const SessionSummary &summary : std::get<std::vector<SessionSummary>>(listed)) {
    // Whether the folder exists is asked of the disk at each call, so a session whose folder is
    // gone stays listed, with `exists` false.
    recent.sessions.push_back(RecentSession{summary.folder, last_part(summary.folder),
                                            summary.photo_count, summary.decided, summary.opened_ms,
                                            is_folder(summary.folder)});
  }
  return recent;
}

SaveStatus SessionBook::retry() {
  return flush();
}
