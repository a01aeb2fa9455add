/*
 * Answers a rendition request from the cache or through one conversion per file version, which
 * runs on a worker and is finished on the main loop. The cache and the waiting lists need no lock
 * because the worker task touches neither.
 */
#include "app/rendition_service.hpp"

#include "platform/files.hpp"

std::optional<RenditionKey> rendition_key_of(const std::string &path) {
  const auto stamp = regular_file_stamp(path);
  if (!stamp) {
    return std::nullopt;
  }
  return RenditionKey{path, stamp->size, stamp->modified_ns};
}

RenditionService::RenditionService(Runner on_worker, Runner on_main, Convert convert,
                                   std::size_t cache_bytes)
    : on_worker_(std::move(on_worker)), on_main_(std::move(on_main)), convert_(std::move(convert)),
      state_(std::make_shared<State>(cache_bytes)) {}

void RenditionService::request(const std::string &path, Done done) {
  const auto key = rendition_key_of(path);
  if (!key) {
    // Here and on a cache hit, `done` runs before request() returns.
    done(nullptr);
    return;
  }
  if (RenditionBytes cached = state_->cache.find(*key)) {
    done(std::move(cached));
    return;
  }
  // `first` is true only when no conversion for this key is under way; later callers just join its
  // list.
  auto [waiting, first] = state_->waiting.try_emplace(*key);
  waiting->second.push_back(std::move(done));
  if (first) {
    start(*key);
  }
}

void RenditionService::start(const RenditionKey &key) {
  ++state_->conversions;
  on_worker_([key, convert = convert_, on_main = on_main_, state = std::weak_ptr<State>(state_)]() {
    std::optional<std::string> jpeg = convert(key.path);
    // A failed conversion becomes null, which is not cached, so a later request converts again.
    RenditionBytes bytes =
        jpeg ? std::make_shared<const std::string>(std::move(*jpeg)) : RenditionBytes();
    on_main([key, bytes, state]() {
      const auto alive = state.lock();
      if (!alive) {
        return;
      }
      // Taken out before the callbacks run, so one that requests the same file again cannot alter
      // the list being walked.
      auto node = alive->waiting.extract(key);
      if (bytes) {
        alive->cache.insert(key, bytes);
      }
      if (!node.empty()) {
        for (const Done &done : node.mapped()) {
          done(bytes);
        }
      }
    });
  });
}
