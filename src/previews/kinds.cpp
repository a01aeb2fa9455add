/*
 * Turns preview kinds, sources and priorities into their words, and words back into kinds and
 * priorities by an exact, case-sensitive match.
 */
#include "previews/kinds.hpp"

std::string_view preview_kind_name(PreviewKind kind) {
  for (const auto &[listed, name] : kPreviewKindNames) {
    if (listed == kind) {
      return name;
    }
  }
  // Reached only by a kind without a row in the table; its disk cache keys would then coincide
  // with those of "full".
  return "full";
}

std::optional<PreviewKind> preview_kind_named(std::string_view name) {
  for (const auto &[kind, listed] : kPreviewKindNames) {
    if (listed == name) {
      return kind;
    }
  }
  return std::nullopt;
}

std::string_view preview_source_name(PreviewSource source) {
  switch (source) {
  case PreviewSource::file:
    return "file";
  case PreviewSource::copy:
    return "copy";
  case PreviewSource::embedded:
    return "embedded";
  case PreviewSource::dcraw:
    return "dcraw";
  case PreviewSource::rendition:
    return "rendition";
  case PreviewSource::disk:
    break;
  }
  // Sits after the switch so that every path returns a name.
  return "disk";
}

std::optional<PreviewPriority> preview_priority_named(std::string_view name) {
  for (const auto &[priority, priority_name] : kPreviewPriorityNames) {
    if (name == priority_name) {
      return priority;
    }
  }
  return std::nullopt;
}
