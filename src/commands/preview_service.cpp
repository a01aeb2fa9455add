#include "commands/preview_service.hpp"

#include "codecs/jpeg_scaling.hpp"
#include "codecs/jpeg_structure.hpp"
#include "commands/base64.hpp"
#include "commands/folders.hpp"
#include "commands/path_names.hpp"
#include "commands/utf8.hpp"
#include "platform/files.hpp"
#include "platform/image_converter.hpp"
#include "platform/io_error.hpp"
#include "platform/raw_preview_files.hpp"
#include "platform/temp_files.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace {

constexpr std::array<std::string_view, 4> kFileExtensions = {"jpg", "jpeg", "png", "webp"};
constexpr std::array<std::string_view, 4> kRenditionExtensions = {"tif", "tiff", "heic", "heif"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N> &list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

std::string mime_type_for(std::string_view ext) {
  if (ext == "png") {
    return "image/png";
  }
  if (ext == "webp") {
    return "image/webp";
  }
  return "image/jpeg";
}

int long_side_of(const PreviewPicture &picture) {
  if (picture.mime_type == "image/jpeg") {
    return jpeg_long_side(picture.bytes);
  }
  const auto size = picture_size_of(picture.bytes);
  return size ? std::max(size->width, size->height) : 0;
}

PreviewOutcome picture(std::string bytes, std::string mime_type, PreviewSource source,
                       std::string damage = {}) {
  return {std::make_shared<const PreviewPicture>(
              PreviewPicture{std::move(bytes), std::move(mime_type), source, std::move(damage)}),
          200,
          {}};
}

// dcraw's pipeline names its route in the record it is part of: its own ("dcraw"), or the
// embedded scan it falls back to ("embedded").
PreviewSource source_of(const RawPreview &made) {
  return made.source == "embedded" ? PreviewSource::embedded : PreviewSource::dcraw;
}

PreviewOutcome failure(int status, std::string error) {
  return {nullptr, status, std::move(error)};
}

// Why a JPEG whose marker walk did not reach its end-of-image marker cannot be shown whole.
std::string damage_of(JpegEnding ending) {
  return ending == JpegEnding::cut_short
             ? "The file is cut short: its picture data ends before the picture does"
             : "The file's JPEG structure is broken";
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
      return failure(415, "The picture could not be read");
    }
    return picture(std::move(*copy), "image/jpeg", PreviewSource::copy);
  }
  auto bytes = read_whole_file(path, kMaxServedFileBytes);
  if (!bytes) {
    return failure(404, error_text(bytes.error()));
  }
  std::string &served = bytes.value();
  if (mime_type_for(ext) != "image/jpeg") {
    return picture(std::move(served), mime_type_for(ext), PreviewSource::file);
  }
  const JpegWalk walk = walk_jpeg_structure(served);
  if (walk.ending == JpegEnding::complete) {
    served.resize(walk.end);
    return picture(std::move(served), "image/jpeg", PreviewSource::file);
  }
  // What decodes of it: the decoder fills what is missing with grey.
  auto copy = jpeg_rendition_of_bytes(served);
  if (!copy) {
    return failure(415, damage_of(walk.ending));
  }
  return picture(std::move(*copy), "image/jpeg", PreviewSource::copy, damage_of(walk.ending));
}

// A JPEG larger than the screen reduced for it: in the DCT domain where the route takes the
// picture, else through libvips (a CMYK JPEG, say). With `refuse_damaged`, empty for a
// damaged picture.
std::optional<std::string> display_copy_of_jpeg(std::string_view jpeg, bool refuse_damaged,
                                                unsigned threads,
                                                int long_side = kDisplayLongSide) {
  if (auto scaled = dct_scaled_jpeg(jpeg, long_side, refuse_damaged, threads)) {
    return scaled;
  }
  return refuse_damaged ? reduced_complete_jpeg(jpeg, long_side) : reduced_jpeg(jpeg, long_side);
}

// A check of a camera preview that, for one larger than the screen, makes its display copy
// (into `display`) instead: one decode where a caller needs both pictures.
JpegCheck checked_by_display_copy(std::optional<std::string> &display, unsigned threads) {
  return [&display, threads](std::string_view jpeg) {
    if (jpeg_long_side(jpeg) <= kDisplayServedAsIs) {
      return is_complete_jpeg(jpeg, threads);
    }
    display = display_copy_of_jpeg(jpeg, true, threads);
    return display.has_value();
  };
}

// The check that a camera preview decodes whole, on up to `threads` cores.
JpegCheck complete_on(unsigned threads) {
  return [threads](std::string_view jpeg) { return is_complete_jpeg(jpeg, threads); };
}

// How many of the largest pictures are decoded before a file's preview is given up as damaged.
constexpr std::size_t kMaxCheckedPreviews = 4;

std::string extension_of(const std::string &path) {
  return lowered_extension(last_component(path));
}

// The TIFF-based RAW formats whose camera preview their image directories point at.
constexpr std::array<std::string_view, 4> kDirectoryExtensions = {"nef", "cr2", "arw", "dng"};

// The camera's preview among the JPEGs embedded in the file: the one with the most pixels
// (a file may hold a larger picture in fewer bytes than a smaller one, and its raw data may
// itself be a lossless JPEG, which has no picture a browser can show) that `check` accepts.
// TIFF-based files are read only where their directories point; the others, and those whose
// directories name no usable preview, are scanned whole.
BytesResult camera_preview_of(const std::string &path, const JpegCheck &check) {
  const std::string ext = extension_of(path);
  if (listed(kDirectoryExtensions, ext)) {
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

} // namespace

PreviewRoute preview_route_for_extension(std::string_view lowered_ext) {
  if (listed(kFileExtensions, lowered_ext)) {
    return PreviewRoute::file;
  }
  if (listed(kRenditionExtensions, lowered_ext)) {
    return PreviewRoute::rendition;
  }
  if (lowered_ext == "cr3") {
    return PreviewRoute::embedded;
  }
  return is_raw_ext(lowered_ext) ? PreviewRoute::raw : PreviewRoute::none;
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

int reduced_long_side(PreviewKind kind) {
  switch (kind) {
  case PreviewKind::display:
    return kDisplayLongSide;
  case PreviewKind::card:
    return kCardLongSide;
  case PreviewKind::thumb:
    return kThumbLongSide;
  case PreviewKind::full:
  case PreviewKind::developed:
    break;
  }
  return 0;
}

int served_as_is_long_side(PreviewKind kind) {
  const int reduced = reduced_long_side(kind);
  return reduced + reduced / 4;
}

PreviewService::PreviewService(PreviewSettings settings)
    : settings_(std::move(settings)), memory_(settings_.memory_bytes) {
  if (settings_.disk_folder) {
    disk_.emplace(*settings_.disk_folder, settings_.disk_bytes);
  }
}

PreviewOutcome PreviewService::get(const std::string &path, PreviewKind kind, unsigned threads) {
  return get(path, kind, FullMaking::alone, threads);
}

PreviewOutcome PreviewService::get(const std::string &path, PreviewKind kind, FullMaking making,
                                   unsigned threads) {
  const auto stamp = regular_file_stamp(path);
  if (!stamp) {
    return failure(404, error_text(stamp.error()));
  }
  const std::string ext = extension_of(path);
  if (preview_route_for_extension(ext) == PreviewRoute::rendition && kind != PreviewKind::thumb) {
    kind = PreviewKind::display; // a rendition is its own display copy, and its card copy
  }
  const PreviewKey key{path, stamp->size, stamp->modified_ns, kind};
  if (PreviewBytes cached = memory_.find(key)) {
    return {std::move(cached), 200, {}};
  }
  if (auto failed = memory_.find_failure(key)) {
    return failure(failed->status, std::move(failed->error));
  }
  std::promise<PreviewOutcome> promise;
  {
    std::unique_lock lock(mutex_);
    if (auto under_way = making_.find(key); under_way != making_.end()) {
      auto future = under_way->second;
      lock.unlock();
      return future.get();
    }
    making_.emplace(key, promise.get_future().share());
    ++productions_;
  }
  PreviewOutcome outcome;
  try {
    outcome = produce(key, making, threads);
  } catch (const std::exception &error) {
    outcome = failure(415, error.what());
    outcome.lasting = false; // out of memory, say: no fact about the file
  }
  if (outcome.picture) {
    memory_.insert(key, outcome.picture);
  } else if (outcome.lasting && outcome.status == 415) {
    // Nothing this version of the file can be made into. A 404 (unreadable now) is a state of
    // the folder rather than of the file, and is asked again.
    memory_.insert_failure(key, {outcome.status, outcome.error});
  }
  {
    const std::lock_guard lock(mutex_);
    making_.erase(key);
  }
  promise.set_value(outcome);
  return outcome;
}

PreviewOutcome PreviewService::produce(const PreviewKey &key, FullMaking making, unsigned threads) {
  const std::string ext = extension_of(key.path);
  if (key.kind == PreviewKind::full) {
    return making == FullMaking::with_display_copy
               ? make_full_with_display_copy(key, ext, threads)
               : make_full(key.path, ext, complete_on(threads), threads);
  }
  if (key.kind == PreviewKind::thumb) {
    return make_thumb(key, threads);
  }
  if (key.kind == PreviewKind::developed) {
    return make_developed(key, ext);
  }
  return make_display(key, ext, threads);
}

// The sensor data developed, for a RAW file whose camera preview is too small for the card. A
// file without sensor data dcraw reads (a preview-only sample, a CR3) has none.
PreviewOutcome PreviewService::make_developed(const PreviewKey &key, const std::string &ext) {
  if (preview_route_for_extension(ext) != PreviewRoute::raw) {
    return failure(415, "Only a camera RAW file is developed");
  }
  if (disk_) {
    if (auto stored = disk_->find(key)) {
      return picture(std::move(*stored), "image/jpeg", PreviewSource::disk);
    }
  }
  RawPreview made = dcraw_develop(key.path, ext, settings_.tools);
  if (!made.jpeg) {
    return failure(415, made.error.value_or("The RAW could not be developed"));
  }
  if (disk_) {
    disk_->store(key, *made.jpeg);
  }
  return picture(std::move(*made.jpeg), "image/jpeg", source_of(made));
}

PreviewOutcome PreviewService::make_full(const std::string &path, const std::string &ext,
                                         const JpegCheck &check, unsigned threads) {
  switch (preview_route_for_extension(ext)) {
  case PreviewRoute::file: {
    const auto stamp = regular_file_stamp(path);
    if (!stamp) {
      return failure(404, error_text(stamp.error()));
    }
    return file_picture(path, ext, stamp->size);
  }
  case PreviewRoute::rendition: {
    auto jpeg = jpeg_rendition_of_file(path);
    if (!jpeg) {
      return failure(415, "The picture could not be converted");
    }
    return picture(std::move(*jpeg), "image/jpeg", PreviewSource::rendition);
  }
  case PreviewRoute::embedded:
  case PreviewRoute::raw: {
    auto embedded = camera_preview_of(path, check);
    if (embedded.bytes) {
      return picture(std::move(*embedded.bytes), "image/jpeg", PreviewSource::embedded);
    }
    if (preview_route_for_extension(ext) == PreviewRoute::embedded) {
      return failure(415, std::move(embedded.error));
    }
    RawPreview made = dcraw_preview(path, ext, settings_.tools, {}, threads);
    if (!made.jpeg) {
      PreviewOutcome failed = failure(415, made.error.value_or("No preview"));
      failed.lasting = made.lasting;
      return failed;
    }
    return picture(std::move(*made.jpeg), "image/jpeg", source_of(made));
  }
  case PreviewRoute::none:
    break;
  }
  return failure(415, "Not a photo");
}

PreviewOutcome PreviewService::make_full_with_display_copy(const PreviewKey &key,
                                                           const std::string &ext,
                                                           unsigned threads) {
  PreviewKey display_key = key;
  display_key.kind = PreviewKind::display;
  const PreviewRoute route = preview_route_for_extension(ext);
  if ((route != PreviewRoute::raw && route != PreviewRoute::embedded) ||
      memory_.find(display_key)) {
    return make_full(key.path, ext, complete_on(threads), threads);
  }
  if (auto stored = disk_ ? disk_->find_entry(display_key) : std::nullopt) {
    memory_.insert(display_key, picture(std::move(stored->jpeg), "image/jpeg", PreviewSource::disk,
                                        stored->damage)
                                    .picture);
    return make_full(key.path, ext, complete_on(threads), threads);
  }
  std::optional<std::string> display;
  PreviewOutcome full =
      make_full(key.path, ext, checked_by_display_copy(display, threads), threads);
  if (full.picture && full.picture->source == PreviewSource::embedded && display) {
    if (disk_) {
      disk_->store(display_key, *display);
    }
    memory_.insert(display_key,
                   picture(std::move(*display), "image/jpeg", PreviewSource::embedded).picture);
  }
  return full;
}

PreviewOutcome PreviewService::make_display(const PreviewKey &key, const std::string &ext,
                                            unsigned threads) {
  if (disk_) {
    if (auto stored = disk_->find_entry(key)) {
      return picture(std::move(stored->jpeg), "image/jpeg", PreviewSource::disk,
                     std::move(stored->damage));
    }
  }
  const int long_side = reduced_long_side(key.kind);
  const int served_as_is = served_as_is_long_side(key.kind);
  PreviewKey full_key = key;
  full_key.kind = PreviewKind::full;
  PreviewOutcome full{memory_.find(full_key), 200, {}};
  const PreviewRoute route = preview_route_for_extension(ext);
  if (!full.picture && (route == PreviewRoute::raw || route == PreviewRoute::embedded)) {
    // A camera preview larger than the screen is checked by reducing it: one decode instead
    // of a check and then a reduction.
    std::optional<std::string> reduced;
    auto embedded = camera_preview_of(key.path, [&](std::string_view jpeg) {
      if (jpeg_long_side(jpeg) > served_as_is) {
        reduced = display_copy_of_jpeg(jpeg, true, threads, long_side);
        return reduced.has_value();
      }
      return is_complete_jpeg(jpeg, threads);
    });
    if (embedded.bytes) {
      std::string display = reduced ? std::move(*reduced) : std::move(*embedded.bytes);
      if (disk_) {
        disk_->store(key, display);
      }
      return picture(std::move(display), "image/jpeg", PreviewSource::embedded);
    }
  }
  if (!full.picture) {
    full = make_full(key.path, ext, complete_on(threads), threads);
  }
  if (!full.picture) {
    return full;
  }
  const std::string &bytes = full.picture->bytes;
  std::optional<std::string> reduced;
  if (long_side_of(*full.picture) > served_as_is) {
    reduced = full.picture->mime_type == "image/jpeg"
                  ? display_copy_of_jpeg(bytes, false, threads, long_side)
                  : display_copy_of_file(key.path, long_side);
  }
  if (!reduced) {
    if (full.picture->source == PreviewSource::file) {
      return full; // small enough as it is, and already on disk
    }
    reduced = bytes;
  }
  if (disk_) {
    disk_->store(key, *reduced, full.picture->damage);
  }
  return picture(std::move(*reduced), "image/jpeg", full.picture->source, full.picture->damage);
}

// Made from the copy the card has just shown, which is in memory: an eighth of it in the DCT
// domain costs a few milliseconds, where the page's own scaling of the decoded card took its
// thread tens of them. Only when neither copy is held is a card copy found or made for it.
PreviewOutcome PreviewService::make_thumb(const PreviewKey &key, unsigned threads) {
  const std::string &path = key.path;
  PreviewOutcome card;
  for (const PreviewKind kind : {PreviewKind::card, PreviewKind::display}) {
    PreviewKey held = key;
    held.kind = kind;
    card.picture = memory_.find(held);
    if (card.picture) {
      break;
    }
  }
  if (!card.picture) {
    card = get(path, PreviewKind::card, threads);
  }
  if (!card.picture) {
    return card;
  }
  auto small = card.picture->mime_type == "image/jpeg"
                   ? display_copy_of_jpeg(card.picture->bytes, false, threads, kThumbLongSide)
                   : display_copy_of_file(path, kThumbLongSide);
  if (!small) {
    return card; // no larger than a row's picture needs, or not a picture this route reduces
  }
  return picture(std::move(*small), "image/jpeg", card.picture->source, card.picture->damage);
}

DecodeResult PreviewService::decode_record(const std::string &path, unsigned threads) {
  const std::string ext = extension_of(path);
  if (!is_raw_ext(ext)) {
    return decode_raw_path(path, settings_.tools);
  }
  const std::string filename = to_valid_utf8(last_component(path));
  PreviewOutcome full = get(path, PreviewKind::full, FullMaking::with_display_copy, threads);
  FullRecord record = record_of(filename, std::move(full));
  if (record.wants_display_copy) {
    // The display copy as the cache holds it, made once for the URL and the command alike.
    const PreviewOutcome display = get(path, PreviewKind::display, threads);
    record.result.display_jpeg =
        display.picture ? std::optional(base64_encode(display.picture->bytes)) : std::nullopt;
  }
  return std::move(record.result);
}

PreviewService::FullRecord PreviewService::record_of(const std::string &filename,
                                                     PreviewOutcome full) {
  if (!full.picture) {
    return {DecodeResult{std::nullopt, filename, full.status == 404 ? "error" : "dcraw",
                         std::move(full.error), std::nullopt},
            false};
  }
  const PreviewPicture &picture = *full.picture;
  return {DecodeResult{base64_encode(picture.bytes), filename,
                       picture.source == PreviewSource::embedded ? "embedded" : "dcraw",
                       std::nullopt, std::nullopt},
          long_side_of(picture) > kDisplayServedAsIs};
}

DecodeResult PreviewService::decode_bytes_record(const std::string &filename,
                                                 const std::string &data_base64, unsigned threads) {
  const std::string ext = lowered_extension(filename);
  auto decoded = base64_decode(data_base64);
  if (auto *error = std::get_if<Base64Error>(&decoded)) {
    return DecodeResult{std::nullopt, filename, "bytes", error->text(), std::nullopt};
  }
  const std::filesystem::path temp_dir =
      settings_.tools.temp_dir.empty() ? system_temp_dir() : settings_.tools.temp_dir;
  const auto upload = write_temp_file(temp_dir, "velmora_", ext.empty() ? "" : "." + ext,
                                      std::get<std::string>(decoded));
  if (!upload) {
    return DecodeResult{std::nullopt, filename, "bytes", error_text(upload.error()), std::nullopt};
  }
  const PreviewRoute route = preview_route_for_extension(ext);
  if (route != PreviewRoute::raw && route != PreviewRoute::embedded) {
    // Whatever the extension, sent bytes go through the RAW pipeline.
    return decode_raw_bytes_inner(upload->path(), filename, ext, settings_.tools, threads);
  }
  // Sent bytes have no lasting path to keep their preview under: it is made once, uncached.
  std::optional<std::string> display;
  PreviewOutcome full =
      make_full(upload->path(), ext, checked_by_display_copy(display, threads), threads);
  const PreviewBytes held = full.picture;
  FullRecord record = record_of(filename, std::move(full));
  if (record.wants_display_copy) {
    if (!display || held->source != PreviewSource::embedded) {
      display = display_copy_of_jpeg(held->bytes, false, threads);
    }
    record.result.display_jpeg = display ? std::optional(base64_encode(*display)) : std::nullopt;
  }
  return std::move(record.result);
}

PreviewCacheUsage PreviewService::disk_usage() const {
  return disk_ ? disk_->usage() : PreviewCacheUsage{};
}

std::uint64_t PreviewService::clear_caches() {
  memory_.clear();
  return disk_ ? disk_->clear() : 0;
}

std::size_t PreviewService::productions() const {
  const std::lock_guard lock(mutex_);
  return productions_;
}

nlohmann::ordered_json to_json(const PreviewCacheInfo &info) {
  nlohmann::ordered_json json;
  json["bytes"] = info.bytes;
  json["files"] = info.files;
  json["boundBytes"] = info.bound_bytes;
  json["folder"] = info.folder;
  return json;
}

PreviewCacheInfo preview_cache_info(const PreviewService &service) {
  const PreviewCacheUsage usage = service.disk_usage();
  const auto &folder = service.settings().disk_folder;
  return {usage.bytes, usage.files, folder ? service.settings().disk_bytes : 0,
          folder ? to_valid_utf8(folder->string()) : std::string()};
}

PreviewCacheInfo preview_cache_clear(PreviewService &service) {
  service.clear_caches();
  return preview_cache_info(service);
}

PreviewService &shared_preview_service() {
  static PreviewService service([] {
    PreviewSettings settings;
    settings.disk_folder = default_preview_cache_folder();
    return settings;
  }());
  return service;
}
