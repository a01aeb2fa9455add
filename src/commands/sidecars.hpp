#pragma once

#include "commands/session_store.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// XMP sidecars: the culling decisions written as xmp:Rating beside the photos, so that other
// photo tools see them, and the ratings and labels other tools wrote read back as hints.
// Everything here runs on the one thread that does XMP work (platform/exiv2_metadata.hpp).

// How a new sidecar is named: "IMG_0001.xmp" (the photo's name without its extension) or
// "IMG_0001.CR2.xmp" (the photo's whole name).
enum class SidecarNaming { without_extension, with_extension };

// The sidecars to update for the photo at `photo_path`: "IMG_0001.CR2.xmp" and "IMG_0001.xmp"
// where they exist (both when both do); when neither does, the one `naming` names.
std::vector<std::string> sidecars_for(const std::string &photo_path, SidecarNaming naming);

// Both sidecar paths a photo can have, whether they exist or not.
std::vector<std::string> possible_sidecars(const std::string &photo_path);

// The xmp:Rating a decision ("keep", "delete", "star", or none) gives a sidecar whose rating
// before the app first changed it was `original`: delete -1, favourite 5, keep 1 unless the
// original was a rating of 1 to 5 (which stays), no decision the original itself.
std::optional<std::string> rating_for(const std::optional<std::string> &decision,
                                      const std::optional<std::string> &original);

// The notice for a sidecar that could not be updated: "Could not update IMG_0001.xmp: <reason>".
std::string sidecar_notice(const std::string &sidecar_path, const std::string &reason);

// Where the rating each sidecar had before its first change is kept: the saved-sessions
// database, or the reason it cannot be opened.
using SidecarMemory = std::variant<SessionStore *, std::string>;

// The outcome for one photo: the sidecars written, and the notice when one could not be.
struct SidecarWriteResult {
  std::string file;
  std::vector<std::string> sidecars;
  std::optional<std::string> notice;
};

nlohmann::ordered_json to_json(const SidecarWriteResult &result);

// Writes the rating of `decision` into the photo's sidecars. Before a sidecar is first changed,
// its rating is recorded in `memory`; a sidecar whose rating cannot be recorded, or that cannot
// be parsed or written, is left as it was and named in the notice.
SidecarWriteResult write_decision_to_sidecars(const std::string &photo_path,
                                              const std::optional<std::string> &decision,
                                              SidecarNaming naming, SidecarMemory memory);

// Gives each photo's sidecars back the rating they had before the app first changed them
// (removing the property where they had none). Sidecars the app never changed are untouched.
std::vector<SidecarWriteResult> restore_sidecar_ratings(const std::vector<std::string> &photo_paths,
                                                        SidecarMemory memory);

// What another tool said of a photo in its sidecar.
struct SidecarHint {
  std::string file;
  std::optional<std::string> rating;
  std::optional<std::string> label;
};

nlohmann::ordered_json to_json(const std::vector<SidecarHint> &hints);

// The rating and label of each photo's sidecar ("IMG_0001.CR2.xmp" before "IMG_0001.xmp"); the
// rating is the one from before the app first changed the sidecar, when it did. Photos without a
// readable sidecar that says anything are left out.
std::vector<SidecarHint> read_sidecar_hints(const std::vector<std::string> &photo_paths,
                                            SidecarMemory memory);

// The saved-sessions database of this user ($XDG_STATE_HOME/velmora/sessions.sqlite3, with
// ~/.local/state when XDG_STATE_HOME is not set), opened on first use by the calling thread and
// kept for its later calls; the reason when it cannot be opened.
SidecarMemory sidecar_memory();
