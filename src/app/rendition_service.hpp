#pragma once

#include "app/rendition_cache.hpp"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Makes JPEG renditions off the main loop and hands them back on it. Requests for a photo
// whose rendition is being made wait for that one conversion; finished renditions stay in
// a RenditionCache. `request` and every answer run on the main loop.
class RenditionService {
public:
  using Task = std::function<void()>;
  using Runner = std::function<void(Task)>;
  using Convert = std::function<std::optional<std::string>(const std::string &path)>;
  // Called with the rendition, or null when the file is not a regular file or does not convert.
  using Done = std::function<void(RenditionBytes)>;

  // `on_worker` runs a task on a worker thread; `on_main` (callable from any thread) runs a
  // task on the main loop; `convert` makes the rendition of a file.
  RenditionService(Runner on_worker, Runner on_main, Convert convert,
                   std::size_t cache_bytes = kRenditionCacheMiB * 1024 * 1024);

  void request(const std::string &path, Done done);

  // How many conversions have been started.
  std::size_t conversions() const { return state_->conversions; }

private:
  struct State {
    explicit State(std::size_t cache_bytes) : cache(cache_bytes) {}
    RenditionCache cache;
    std::map<RenditionKey, std::vector<Done>> waiting; // conversions under way
    std::size_t conversions = 0;
  };
  void start(const RenditionKey &key);

  Runner on_worker_;
  Runner on_main_;
  Convert convert_;
  // Shared with the answers posted back to the main loop, which do nothing once the
  // service is gone.
  std::shared_ptr<State> state_;
};

// The cache key of the file at `path` as it is now; nullopt when it is not a regular file.
std::optional<RenditionKey> rendition_key_of(const std::string &path);
