#include "app/rendition_service.hpp"

#include <sys/stat.h>

std::optional<RenditionKey> rendition_key_of(const std::string &path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0 ||
      !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const std::int64_t modified_ns =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  return RenditionKey{path, static_cast<std::uint64_t>(info.st_size), modified_ns};
}

RenditionService::RenditionService(Runner on_worker, Runner on_main, Convert convert,
                                   std::size_t cache_bytes)
    : on_worker_(std::move(on_worker)), on_main_(std::move(on_main)), convert_(std::move(convert)),
      state_(std::make_shared<State>(cache_bytes)) {}

void RenditionService::request(const std::string &path, Done done) {
  const auto key = rendition_key_of(path);
  if (!key) {
    done(nullptr);
    return;
  }
  if (RenditionBytes cached = state_->cache.find(*key)) {
    done(std::move(cached));
    return;
  }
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
    RenditionBytes bytes =
        jpeg ? std::make_shared<const std::string>(std::move(*jpeg)) : RenditionBytes();
    on_main([key, bytes, state]() {
      const auto alive = state.lock();
      if (!alive) {
        return;
      }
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
