#include "previews/service.hpp"

#include "platform/files.hpp"
#include "platform/io_error.hpp"

#include <exception>

namespace {

PreviewOutcome picture(std::string bytes, PreviewSource source, std::string damage = {}) {
  return picture_outcome(std::move(bytes), "image/jpeg", source, std::move(damage));
}

} // namespace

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
    return failure_outcome(404, error_text(stamp.error()));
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
    return failure_outcome(failed->status, std::move(failed->error));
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
    outcome = failure_outcome(415, error.what());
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

// The sensor data developed, for a RAW file whose camera preview is too small for the card.
PreviewOutcome PreviewService::make_developed(const PreviewKey &key, const std::string &ext) {
  if (preview_route_for_extension(ext) != PreviewRoute::raw) {
    return failure_outcome(415, "Only a camera RAW file is developed");
  }
  if (disk_) {
    if (auto stored = disk_->find(key)) {
      return picture(std::move(*stored), PreviewSource::disk);
    }
  }
  PreviewOutcome made = developed_by_dcraw(key.path, ext, settings_.tools);
  if (made.picture && disk_) {
    disk_->store(key, made.picture->bytes);
  }
  return made;
}

PreviewOutcome PreviewService::make_full(const std::string &path, const std::string &ext,
                                         const JpegCheck &check, unsigned threads) const {
  return full_preview_by_route(path, ext, check, settings_.tools, threads);
}

PreviewOutcome PreviewService::make_full_with_display_copy(const PreviewKey &key,
                                                           const std::string &ext,
                                                           unsigned threads) {
  PreviewKey display_key = key;
  display_key.kind = PreviewKind::display;
  if (!takes_camera_preview(preview_route_for_extension(ext)) || memory_.find(display_key)) {
    return make_full(key.path, ext, complete_on(threads), threads);
  }
  if (auto stored = disk_ ? disk_->find_entry(display_key) : std::nullopt) {
    memory_.insert(display_key,
                   picture(std::move(stored->jpeg), PreviewSource::disk, stored->damage).picture);
    return make_full(key.path, ext, complete_on(threads), threads);
  }
  std::optional<std::string> display;
  PreviewOutcome full =
      make_full(key.path, ext, checked_by_display_copy(display, threads), threads);
  if (full.picture && full.picture->source == PreviewSource::embedded && display) {
    if (disk_) {
      disk_->store(display_key, *display);
    }
    memory_.insert(display_key, picture(std::move(*display), PreviewSource::embedded).picture);
  }
  return full;
}

PreviewOutcome PreviewService::make_display(const PreviewKey &key, const std::string &ext,
                                            unsigned threads) {
  if (disk_) {
    if (auto stored = disk_->find_entry(key)) {
      return picture(std::move(stored->jpeg), PreviewSource::disk, std::move(stored->damage));
    }
  }
  const int long_side = reduced_long_side(key.kind);
  const int served_as_is = served_as_is_long_side(key.kind);
  PreviewKey full_key = key;
  full_key.kind = PreviewKind::full;
  PreviewOutcome full{memory_.find(full_key), 200, {}};
  if (!full.picture && takes_camera_preview(preview_route_for_extension(ext))) {
    // A camera preview larger than the screen is checked by reducing it: one decode instead
    // of a check and then a reduction.
    std::optional<std::string> reduced;
    auto embedded =
        camera_preview_of(key.path, checked_by_reducing(reduced, served_as_is, long_side, threads));
    if (embedded.bytes) {
      std::string display = reduced ? std::move(*reduced) : std::move(*embedded.bytes);
      if (disk_) {
        disk_->store(key, display);
      }
      return picture(std::move(display), PreviewSource::embedded);
    }
  }
  if (!full.picture) {
    full = make_full(key.path, ext, complete_on(threads), threads);
  }
  if (!full.picture) {
    return full;
  }
  std::optional<std::string> reduced;
  if (long_side_of(*full.picture) > served_as_is) {
    reduced = reduced_copy_of(*full.picture, key.path, long_side, threads);
  }
  if (!reduced) {
    if (full.picture->source == PreviewSource::file) {
      return full; // small enough as it is, and already on disk
    }
    reduced = full.picture->bytes;
  }
  if (disk_) {
    disk_->store(key, *reduced, full.picture->damage);
  }
  return picture(std::move(*reduced), full.picture->source, full.picture->damage);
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
  auto small = reduced_copy_of(*card.picture, path, kThumbLongSide, threads);
  if (!small) {
    return card; // no larger than a row's picture needs, or not a picture this route reduces
  }
  return picture(std::move(*small), card.picture->source, card.picture->damage);
}

PreviewService::FullAndDisplay PreviewService::get_full_and_display(const std::string &path,
                                                                    unsigned threads) {
  FullAndDisplay made{get(path, PreviewKind::full, FullMaking::with_display_copy, threads), {}};
  if (made.full.picture && wants_display_copy(*made.full.picture)) {
    // The display copy as the cache holds it, made once for the URL and the command alike.
    made.display = get(path, PreviewKind::display, threads).picture;
  }
  return made;
}

PreviewService::FullAndDisplay PreviewService::make_full_and_display_once(const std::string &path,
                                                                          const std::string &ext,
                                                                          unsigned threads) {
  std::optional<std::string> display;
  FullAndDisplay made{make_full(path, ext, checked_by_display_copy(display, threads), threads), {}};
  const PreviewBytes &full = made.full.picture;
  if (!full || !wants_display_copy(*full)) {
    return made;
  }
  if (!display || full->source != PreviewSource::embedded) {
    display = display_copy_of_jpeg(full->bytes, false, threads);
  }
  if (display) {
    made.display = picture(std::move(*display), full->source).picture;
  }
  return made;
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

PreviewService &shared_preview_service() {
  static PreviewService service([] {
    PreviewSettings settings;
    settings.disk_folder = default_preview_cache_folder();
    return settings;
  }());
  return service;
}
