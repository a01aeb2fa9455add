#pragma once

#include "platform/sqlite.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What a culling session opened from a folder remembers of one photo, by file name. The size and
// modification time say which version of the file the decision was made on.
struct SavedPhoto {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  // "keep", "delete", "star", or none.
  std::optional<std::string> decision;
  // The photographer's own turn, in degrees: 0, 90, 180 or 270.
  int rotation = 0;
  // "trash" or "deleted" once the review screen moved the file away, else none.
  std::optional<std::string> moved;
  // Milliseconds since the Unix epoch of the last change.
  std::int64_t changed_ms = 0;
  // 0 (none) to 5.
  int stars = 0;
  // "red", "yellow", "green", "blue", or none.
  std::optional<std::string> label;

  bool operator==(const SavedPhoto &) const = default;
};

inline constexpr int kMaxStars = 5;

// True for the colour labels a photo can carry: "red", "yellow", "green" and "blue".
bool is_colour_label(std::string_view label);

// One line of the start screen's list of recent folders.
struct SessionSummary {
  std::string folder;
  std::int64_t photo_count = 0;
  std::int64_t decided = 0;
  std::int64_t opened_ms = 0;

  bool operator==(const SessionSummary &) const = default;
};

// The two properties of an XMP sidecar the app changes, each remembered on its own: the app may
// change one and give the other back.
enum class SidecarProperty { rating, label };

// What a property of an XMP sidecar (xmp:Rating or xmp:Label) held before the app first changed
// it, and what the app wrote.
struct SidecarOriginal {
  // The property as it was written, or none when the sidecar had none (or did not exist).
  std::optional<std::string> value;
  // What the app last wrote; none when not known (no write went through yet).
  std::optional<std::string> written;

  bool operator==(const SidecarOriginal &) const = default;
};

// A file as the folder holds it now.
struct ListedFile {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
};

// The saved photos that still describe the listed files: same name, size and modification time.
// A file that changed since, or is gone, keeps none of its saved state.
std::vector<SavedPhoto> still_valid(const std::vector<SavedPhoto> &saved,
                                    const std::vector<ListedFile> &listed);

// The saved culling sessions, in one SQLite database (WAL journal, full sync). Every write is
// committed before the call returns. Use one store from one thread.
class SessionStore {
public:
  // Opens the database at `path`, creating it (and not its folder) when missing and bringing
  // its schema up to date. A file that is not a database, or is damaged, is moved aside to
  // "<path>.corrupt-<milliseconds>" and a fresh one made; `notice()` then says so.
  static std::variant<SessionStore, SqliteError> open(const std::string &path, std::int64_t now_ms);

  // Set once, when opening had to move a damaged database aside.
  const std::optional<std::string> &notice() const { return notice_; }

  // Records that the folder was opened with `photo_count` photos.
  SqliteStatus open_session(const std::string &folder, std::int64_t photo_count,
                            std::int64_t now_ms);
  // The saved photos of the folder's session, by name; empty when there is none.
  std::variant<std::vector<SavedPhoto>, SqliteError> saved_photos(const std::string &folder);
  // Saves one photo's state (insert or replace by name).
  SqliteStatus save_photo(const std::string &folder, const SavedPhoto &photo);
  // Saves the state of several files in one transaction: all of them or none.
  SqliteStatus save_photos(const std::string &folder, const std::vector<SavedPhoto> &photos);
  // The page's saved view of the folder (its filters, as the page wrote them); none when it
  // saved none.
  std::variant<std::optional<std::string>, SqliteError> saved_view(const std::string &folder);
  // Saves the page's view of the folder, replacing the one saved before.
  SqliteStatus save_view(const std::string &folder, const std::string &view);
  // Forgets every decision, rotation, star and label of the folder's session; photos moved away
  // stay so, and so does the saved view.
  SqliteStatus start_fresh(const std::string &folder, std::int64_t now_ms);
  // Marks the named photos as moved away ("trash" or "deleted"); each one that was still in the
  // folder lowers the session's photo count by one.
  SqliteStatus mark_moved(const std::string &folder, const std::vector<std::string> &names,
                          const std::string &how, std::int64_t now_ms);
  // Removes the folder's session and everything saved with it.
  SqliteStatus forget(const std::string &folder);
  // The most recently opened sessions first, at most `limit`; photos moved away do not count as
  // decided.
  std::variant<std::vector<SessionSummary>, SqliteError> recent(int limit);

  // What the property of the sidecar `name` in `folder` held before the app first changed it;
  // none when the app never changed it.
  std::variant<std::optional<SidecarOriginal>, SqliteError>
  sidecar_original(SidecarProperty property, const std::string &folder, const std::string &name);
  // Records the property's value before a first change; a value already recorded stays.
  SqliteStatus remember_sidecar_original(SidecarProperty property, const std::string &folder,
                                         const std::string &name,
                                         const std::optional<std::string> &value);
  // Makes `value` the property's value from before the app's changes (another tool changed it
  // since the app last wrote it); what the app wrote is no longer known.
  SqliteStatus rebase_sidecar_original(SidecarProperty property, const std::string &folder,
                                       const std::string &name,
                                       const std::optional<std::string> &value);
  // Records the value the app has just written into the property.
  SqliteStatus remember_sidecar_written(SidecarProperty property, const std::string &folder,
                                        const std::string &name,
                                        const std::optional<std::string> &value);
  // Forgets the property: the app no longer holds a change of its own there.
  SqliteStatus forget_sidecar(SidecarProperty property, const std::string &folder,
                              const std::string &name);

  // The connection, for the tables kept by queries of their own (capture_time_cache.hpp).
  SqliteDatabase &database() { return db_; }

private:
  explicit SessionStore(SqliteDatabase db) : db_(std::move(db)) {}

  SqliteDatabase db_;
  std::optional<std::string> notice_;
};
