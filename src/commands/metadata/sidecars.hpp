#pragma once

#include "commands/sessions/session_store.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

// XMP sidecars: the culling decisions written as xmp:Rating beside the photos, so that other
// photo tools see them, and the ratings and labels other tools wrote read back as hints.
// Everything here runs on the one thread that does XMP work (platform/exiv2_metadata.hpp).

// How a new sidecar is named: "IMG_0001.xmp" (the photo's name without its extension) or
// "IMG_0001.CR2.xmp" (the photo's whole name).
enum class SidecarNaming { without_extension, with_extension };

// True for a path the sidecar commands take: absolute, without a NUL character.
bool is_absolute_path(const std::string &path);

inline constexpr const char *kSidecarPathMustBeAbsolute = "Path must be absolute";

// True when another file in the photo's folder (sidecars aside, and `companion`, the other file
// of its RAW + JPEG pair, aside) has the same name without its extension: "IMG_9.jpg" beside
// "IMG_9.png".
bool shares_its_stem(const std::string &photo_path, const std::optional<std::string> &companion);

// The sidecars to update for the photo at `photo_path`: "IMG_0001.CR2.xmp" and "IMG_0001.xmp"
// where they exist (both when both do); when neither does, the one `naming` names. A photo that
// shares its stem with another (see shares_its_stem) has "IMG_0001.CR2.xmp" only, whatever the
// naming: the short name would be both photos' sidecar.
std::vector<std::string> sidecars_for(const std::string &photo_path, SidecarNaming naming,
                                      const std::optional<std::string> &companion = std::nullopt);

// The sidecars that go with each of `files` when they are exported, moved to the Trash or
// deleted together: its "IMG_0001.CR2.xmp", and its "IMG_0001.xmp" when every file of that stem
// in its folder is among `files` (it then goes with the last of them). Missing sidecars and
// relative paths have none.
std::vector<std::vector<std::string>>
sidecars_travelling_with(const std::vector<std::string> &files);

// Both sidecar paths a photo can have, whether they exist or not.
std::vector<std::string> possible_sidecars(const std::string &photo_path);

// The xmp:Rating a decision ("keep", "delete", "star", or none) and `stars` (0: none) give a
// sidecar whose rating from other tools is `others`: delete -1; otherwise the stars when set;
// otherwise favourite 5, keep 1 unless `others` is a rating of 1 to 5 (which stays), and no
// decision `others` itself.
std::optional<std::string> rating_for(const std::optional<std::string> &decision,
                                      const std::optional<std::string> &others, int stars = 0);

// The xmp:Label of a colour label: "red" -> "Red", "yellow" -> "Yellow", "green" -> "Green",
// "blue" -> "Blue"; none for none (or anything else).
std::optional<std::string> xmp_label_for(const std::optional<std::string> &label);

// What a photo's sidecars are to say of it.
struct PhotoMarks {
  // "keep", "delete", "star", or none.
  std::optional<std::string> decision;
  // 0 (none) to 5.
  int stars = 0;
  // "red", "yellow", "green", "blue", or none.
  std::optional<std::string> label;
};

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

// Writes the rating and label of `marks` into the photo's sidecars.
//
// The rating follows rating_for; with no decision and no stars the sidecars get their rating back
// as restore_sidecar_ratings does. A keep respects a rating of 1 to 5 another tool put in the
// sidecar: the one it holds now, or, where it holds the app's own last write, the one from before
// the app's changes. A label is written as xmp:Label ("Red"...); no label gives back the label
// the sidecar held before the app first changed its label, where it still holds the app's last
// label, and leaves a label the app never changed alone (another tool's "Purple" stays until a
// label is set). Before the app first changes a property (and again when another tool changed it
// since the app's last write), the value it holds is recorded in `memory` as the one to give
// back. A sidecar whose values cannot be recorded, or that cannot be parsed or written, is left
// as it was and named in the notice. A relative path, stars out of 0 to 5 or an unknown label are
// refused with a notice.
SidecarWriteResult
write_marks_to_sidecars(const std::string &photo_path, const PhotoMarks &marks,
                        SidecarNaming naming, SidecarMemory memory,
                        const std::optional<std::string> &companion = std::nullopt);

// write_marks_to_sidecars for a decision alone: no stars, no label.
SidecarWriteResult write_decision_to_sidecars(
    const std::string &photo_path, const std::optional<std::string> &decision, SidecarNaming naming,
    SidecarMemory memory, const std::optional<std::string> &companion = std::nullopt);

// Gives each photo's sidecars back the rating and the label recorded before the app changed them
// (removing the property where there was none) when they still hold what the app last wrote; a
// property another tool changed since is left as it is. Either way the app lets go of them.
// Sidecars the app never changed are untouched.
std::vector<SidecarWriteResult> restore_sidecar_ratings(const std::vector<std::string> &photo_paths,
                                                        const SidecarMemory &memory);

// A photo's decision, stars and label as the saved session holds them.
struct SavedDecision {
  SavedDecision(std::string path, std::optional<std::string> decision, int stars = 0,
                std::optional<std::string> label = std::nullopt)
      : path(std::move(path)), decision(std::move(decision)), stars(stars),
        label(std::move(label)) {}

  std::string path;
  std::optional<std::string> decision;
  int stars = 0;
  std::optional<std::string> label;
};

// Makes the sidecars the app has written agree with the saved decisions, stars and labels (a
// write that a quit or a crash cut off, or a sidecar put back since): each one behind is written
// again, following the rules of write_marks_to_sidecars; one that already agrees is left
// untouched.
std::vector<SidecarWriteResult> bring_sidecars_up_to_date(const std::vector<SavedDecision> &photos,
                                                          const SidecarMemory &memory);

// What another tool said of a photo in its sidecar.
struct SidecarHint {
  std::string file;
  std::optional<std::string> rating;
  std::optional<std::string> label;
};

nlohmann::ordered_json to_json(const std::vector<SidecarHint> &hints);

// The rating and label of each photo's sidecar ("IMG_0001.CR2.xmp" before "IMG_0001.xmp"), as
// they were before the app first changed them, where it did. Photos without a
// readable sidecar that says anything are left out.
std::vector<SidecarHint> read_sidecar_hints(const std::vector<std::string> &photo_paths,
                                            SidecarMemory memory);

// The saved-sessions database at `sessions_path` (its folder is made when missing), opened on
// first use by the calling thread and kept for its later calls; the reason when it cannot be
// opened, or when there is no path ("").
SidecarMemory sidecar_memory(const std::string &sessions_path);
