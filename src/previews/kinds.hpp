#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The words of the preview path: which picture of a photo, what made it, and how urgently it is
// wanted.

// Which picture of a photo: the copy sized for the screen, a smaller one for a card that is no
// more than 1200 screen pixels long, or the largest preview there is.
// `developed`: a RAW file's sensor data developed by dcraw into a 2400-pixel JPEG, for a file
// whose camera preview is far smaller than the screen.
enum class PreviewKind { display, full, card, thumb, developed };

// Each kind's name, the one spelling of it: in preview URLs, in the disk cache's keys and on
// the page.
inline constexpr std::array<std::pair<PreviewKind, std::string_view>, 5> kPreviewKindNames{{
    {PreviewKind::display, "display"},
    {PreviewKind::card, "card"},
    {PreviewKind::thumb, "thumb"},
    {PreviewKind::full, "full"},
    {PreviewKind::developed, "developed"},
}};
std::string_view preview_kind_name(PreviewKind kind);
// The kind named `name`, if it is one of kPreviewKindNames.
std::optional<PreviewKind> preview_kind_named(std::string_view name);

// What made a preview: the file itself, a copy decoded from the file, the camera's preview
// found in the file, dcraw, a rendition of a TIFF or HEIC, or the disk cache's entry.
enum class PreviewSource { file, copy, embedded, dcraw, rendition, disk };
// The source's name, as measurements and test messages print it.
std::string_view preview_source_name(PreviewSource source);

// How urgent a preview is: the photo on screen, the one the user goes to next, the rest.
enum class PreviewPriority { current = 0, next = 1, rest = 2 };

// The names the page gives the priorities, in preview addresses and in the decode commands.
inline constexpr std::array<std::pair<PreviewPriority, std::string_view>, 3> kPreviewPriorityNames =
    {{{PreviewPriority::current, "current"},
      {PreviewPriority::next, "next"},
      {PreviewPriority::rest, "rest"}}};

// The priority of that name; none for any other text.
std::optional<PreviewPriority> preview_priority_named(std::string_view name);

// What is asked of a photo: which picture, how urgently, and whether it is only to be made and
// kept (for a photo ahead) rather than answered.
struct PreviewRequest {
  std::string path;
  PreviewKind kind = PreviewKind::display;
  PreviewPriority priority = PreviewPriority::rest;
  bool prepare_only = false;
};
