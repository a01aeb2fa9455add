#include "previews/routes.hpp"

#include "codecs/jpeg_structure.hpp"
#include "formats/photo_formats.hpp"
#include "platform/files.hpp"
#include "platform/image_converter.hpp"
#include "platform/io_error.hpp"
#include "previews/copies.hpp"
#include "previews/extensions.hpp"
#include "text/path_names.hpp"

#include <algorithm>
#include <vector>

namespace {

std::string mime_type_for(std::string_view ext) {
  if (ext == "png") {
    return "image/png";
  }
  if (ext == "webp") {
    return "image/webp";
  }
  return "image/jpeg";
}

// dcraw's pipeline names its route in the record it is part of: its own ("dcraw"), or the
// embedded scan it falls back to ("embedded").
PreviewSource source_of(const RawPreview &made) {
  return made.source == "embedded" ? PreviewSource::embedded : PreviewSource::dcraw;
}

// Why a JPEG whose marker walk did not reach its end-of-image marker cannot be shown whole.
std::string damage_of(JpegEnding ending) {
  return ending == JpegEnding::cut_short
             ? "The file is cut short: its picture data ends before the picture does"
             : "The file's JPEG structure is broken";
}

// How many of the largest pictures are decoded before a file's preview is given up as damaged.
constexpr std::size_t kMaxCheckedPreviews = 4;

// Whether a format's camera preview is looked for where its TIFF image directories point.
bool previews_in_directories(std::string_view lowered_ext) {
  const PhotoFormat *format = photo_format_of(lowered_ext);
  return format != nullptr && format->camera_preview != CameraPreviewPlace::scan;
}

// A file of the file route as it is served: the file itself up to kMaxServedFileBytes; a JPEG
// with bytes after its end-of-image marker cut there (those bytes are no part of the picture,
// and may be hundreds of megabytes). A larger file, or a JPEG that is damaged, is served as a
// display copy made from what of it decodes.
PreviewOutcome file_picture(const std::string &path, const std::string &ext,
                            std::uint64_t file_size) {
  if (file_size > kMaxServedFileBytes) {
    auto copy = display_copy_of_file(path, kDisplayLongSide);
    if (!copy) {
      return failure_outcome(415, "The picture could not be read");
    }
    return picture_outcome(std::move(*copy), "image/jpeg", PreviewSource::copy);
  }
  auto bytes = read_whole_file(path, kMaxServedFileBytes);
  if (!bytes) {
    return failure_outcome(404, error_text(bytes.error()));
  }
  std::string &served = bytes.value();
  if (mime_type_for(ext) != "image/jpeg") {
    return picture_outcome(std::move(served), mime_type_for(ext), PreviewSource::file);
  }
  const JpegWalk walk = walk_jpeg_structure(served);
  if (walk.ending == JpegEnding::complete) {
    served.resize(walk.end);
    return picture_outcome(std::move(served), "image/jpeg", PreviewSource::file);
  }
  // What decodes of it: the decoder fills what is missing with grey.
  auto copy = jpeg_rendition_of_bytes(served);
  if (!copy) {
    return failure_outcome(415, damage_of(walk.ending));
  }
  return picture_outcome(std::move(*copy), "image/jpeg", PreviewSource::copy,
                         damage_of(walk.ending));
}

} // namespace

PreviewRoute preview_route_for_extension(std::string_view lowered_ext) {
  const PhotoFormat *format = photo_format_of(lowered_ext);
  return format == nullptr ? PreviewRoute::none : format->route;
}

std::string_view route_name(PreviewRoute route) {
  switch (route) {
  case PreviewRoute::file:
    return "file";
  case PreviewRoute::rendition:
    return "rendition";
  case PreviewRoute::embedded:
    return "embedded";
  case PreviewRoute::raw:
    return "raw";
  case PreviewRoute::none:
    break;
  }
  return "none";
}

bool takes_camera_preview(PreviewRoute route) {
  return route == PreviewRoute::raw || route == PreviewRoute::embedded;
}

PreviewOutcome picture_outcome(std::string bytes, std::string mime_type, PreviewSource source,
                               std::string damage) {
  return {std::make_shared<const PreviewPicture>(
              PreviewPicture{std::move(bytes), std::move(mime_type), source, std::move(damage)}),
          200,
          {}};
}

PreviewOutcome failure_outcome(int status, std::string error) {
  return {nullptr, status, std::move(error)};
}

std::string extension_of(const std::string &path) {
  return lowered_extension(last_component(path));
}

BytesResult camera_preview_of(const std::string &path, const JpegCheck &check) {
  const std::string ext = extension_of(path);
  if (previews_in_directories(ext)) {
    if (auto found = preview_from_tiff_directories(path, check)) {
      return {std::move(*found), {}};
    }
    if (previews_only_in_directories(ext)) {
      return {std::nullopt, "No embedded JPEG found"};
    }
  }
  const auto file = read_whole_file(path);
  if (!file) {
    return {std::nullopt, error_text(file.error())};
  }
  const std::string_view bytes = file.value();
  auto spans = embedded_jpeg_candidates(bytes);
  if (spans.empty()) {
    return {std::nullopt, "No embedded JPEG found"};
  }
  struct Candidate {
    std::string_view jpeg;
    std::uint64_t pixels = 0;
  };
  std::vector<Candidate> candidates;
  for (const JpegSpan &span : spans) {
    if (span.size() >= kMinEmbeddedJpegSize) {
      const std::string_view jpeg = bytes.substr(span.start, span.size());
      const auto size = picture_size_of(jpeg);
      candidates.push_back(
          {jpeg, size ? static_cast<std::uint64_t>(size->width) * size->height : 0});
    }
  }
  if (candidates.empty()) {
    return {std::nullopt, "Embedded JPEG too small"};
  }
  std::stable_sort(
      candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.pixels != b.pixels ? a.pixels > b.pixels : a.jpeg.size() > b.jpeg.size();
      });
  for (std::size_t i = 0; i < candidates.size() && i < kMaxCheckedPreviews; ++i) {
    if (candidates[i].pixels > 0 && check(candidates[i].jpeg)) {
      return {std::string(candidates[i].jpeg), {}};
    }
  }
  return {std::nullopt, "Embedded JPEG is damaged"};
}

PreviewOutcome full_preview_by_route(const std::string &path, const std::string &ext,
                                     const JpegCheck &check, const DecodeTools &tools,
                                     unsigned threads) {
  switch (preview_route_for_extension(ext)) {
  case PreviewRoute::file: {
    const auto stamp = regular_file_stamp(path);
    if (!stamp) {
      return failure_outcome(404, error_text(stamp.error()));
    }
    return file_picture(path, ext, stamp->size);
  }
  case PreviewRoute::rendition: {
    auto jpeg = jpeg_rendition_of_file(path);
    if (!jpeg) {
      return failure_outcome(415, "The picture could not be converted");
    }
    return picture_outcome(std::move(*jpeg), "image/jpeg", PreviewSource::rendition);
  }
  case PreviewRoute::embedded:
  case PreviewRoute::raw: {
    auto embedded = camera_preview_of(path, check);
    if (embedded.bytes) {
      return picture_outcome(std::move(*embedded.bytes), "image/jpeg", PreviewSource::embedded);
    }
    if (preview_route_for_extension(ext) == PreviewRoute::embedded) {
      return failure_outcome(415, std::move(embedded.error));
    }
    RawPreview made = dcraw_preview(path, ext, tools, {}, threads);
    if (!made.jpeg) {
      PreviewOutcome failed = failure_outcome(415, made.error.value_or("No preview"));
      failed.lasting = made.lasting;
      return failed;
    }
    return picture_outcome(std::move(*made.jpeg), "image/jpeg", source_of(made));
  }
  case PreviewRoute::none:
    break;
  }
  return failure_outcome(415, "Not a photo");
}

PreviewOutcome developed_by_dcraw(const std::string &path, const std::string &ext,
                                  const DecodeTools &tools) {
  RawPreview made = dcraw_develop(path, ext, tools);
  if (!made.jpeg) {
    return failure_outcome(415, made.error.value_or("The RAW could not be developed"));
  }
  return picture_outcome(std::move(*made.jpeg), "image/jpeg", source_of(made));
}
