#pragma once

#include "commands/sessions/session_store.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// Where the saving of culling sessions stands after a call.
struct SaveStatus {
  // Every change handed in so far is committed.
  bool saved = true;
  // Changes kept in memory until the database can be written again.
  std::size_t pending = 0;
  // Why the last attempt to write failed; none once a write went through.
  std::optional<std::string> error;
};

// A folder's session as a reopened folder resumes it.
struct OpenedSession {
  // The folder's real path, under which its session is saved; empty when it cannot be resolved.
  std::string folder;
  // The saved state that still applies: files unchanged since, and not moved away.
  std::vector<SavedPhoto> saved;
  // Said once, when a damaged database had to be set aside.
  std::optional<std::string> notice;
  SaveStatus status;
  // The page's saved view of the folder, as it wrote it; none when it saved none.
  std::optional<std::string> view;
};

// One line of the start screen's list of recent folders.
struct RecentSession {
  std::string folder;
  std::string name;
  std::int64_t photo_count = 0;
  std::int64_t decided = 0;
  std::int64_t opened_ms = 0;
  bool exists = false;
};

struct RecentSessions {
  std::vector<RecentSession> sessions;
  SaveStatus status;
};

nlohmann::ordered_json to_json(const SaveStatus &status);
nlohmann::ordered_json to_json(const OpenedSession &session);
nlohmann::ordered_json to_json(const RecentSessions &recent);

std::int64_t milliseconds_now();

inline constexpr const char *kFolderNotFound = "the folder cannot be found";

// The longest view of a folder the page may save.
inline constexpr std::size_t kMaxViewBytes = std::size_t{64} * 1024;

// Why `folder_path` cannot name a session's folder: empty, holding a NUL character, not
// absolute, or holding a ".." part; none when it can.
std::optional<std::string> malformed_folder_path(const std::string &folder_path);

// The real path of the folder a session is saved under (links, "." resolved), as opening it
// finds it; the reason when the path is malformed (see malformed_folder_path) or names no
// folder (kFolderNotFound).
std::variant<std::string, std::string> resolve_session_folder(const std::string &folder_path);

// The saved culling sessions as the window's commands use them. Every change is written to the
// store before the call returns; when the database cannot be written (a read-only folder, a full
// disk), the change is kept in memory, the status says why, and every later call tries the kept
// changes again, oldest first, before its own. The database and its folder are made on first
// use. Not thread-safe: one thread (the session writer) makes every call.
class SessionBook {
public:
  explicit SessionBook(std::string database_path,
                       std::function<std::int64_t()> clock = milliseconds_now);

  // Records that the folder was opened with `files` making `photo_count` photos, and answers
  // the state saved for those files.
  OpenedSession open(const std::string &folder_path, const std::vector<ListedFile> &files,
                     std::int64_t photo_count);
  // The same for a folder whose files the caller did not list: the saved files are measured in
  // the folder itself, as a listing of it would measure them.
  OpenedSession open(const std::string &folder_path, std::int64_t photo_count);
  // The calls that change a folder's session find the folder as `open` does (see
  // resolve_session_folder) and refuse, saving nothing, a path that names none.

  // Saves the state of one photo's files (a photo may have more than one). Files with stars
  // out of 0 to 5, or a label that is not one of the colour labels, are refused: none is saved.
  SaveStatus save(const std::string &folder, std::vector<SavedPhoto> files);
  // Saves the page's view of the folder (opaque text); one over kMaxViewBytes is refused.
  SaveStatus save_view(const std::string &folder, std::string view);
  // Forgets the folder's decisions, rotations, stars and labels (not its saved view).
  SaveStatus start_fresh(const std::string &folder);
  // Records that the named files were moved away ("trash" or "deleted").
  SaveStatus mark_moved(const std::string &folder, std::vector<std::string> names,
                        const std::string &how);
  // Removes the folder's session; a folder that no longer exists is named by the path its
  // session was saved under.
  SaveStatus forget(const std::string &folder);
  // The latest sessions first, at most `limit`.
  RecentSessions recent(int limit);
  // Tries the kept changes again.
  SaveStatus retry();

private:
  using FileLister = std::function<std::vector<ListedFile>(const std::string &folder,
                                                           const std::vector<SavedPhoto> &saved)>;
  OpenedSession open_listed(const std::string &folder_path, std::int64_t photo_count,
                            const FileLister &listed);

  using Write = std::function<SqliteStatus(SessionStore &)>;

  SaveStatus add(Write write);
  // Adds the change `change` makes for the folder's real path; refused when there is none.
  SaveStatus in_folder(const std::string &folder_path,
                       const std::function<Write(std::string folder)> &change);
  // The status of a call refused for `reason`.
  SaveStatus refused(const std::string &reason) const;
  SaveStatus flush();
  SaveStatus status() const;
  // The open store, opening it (and making its folder) when needed; none when that fails.
  SessionStore *store();

  std::string path_;
  std::function<std::int64_t()> clock_;
  std::optional<SessionStore> store_;
  std::deque<Write> pending_;
  std::optional<std::string> error_;
  std::optional<std::string> notice_;
};
