#pragma once

#include "previews/service.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// The record of preview_cache_info and preview_cache_clear: what the disk cache holds now.
struct PreviewCacheInfo {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::uint64_t bound_bytes = 0;
  std::string folder; // as valid UTF-8
};
nlohmann::ordered_json to_json(const PreviewCacheInfo &info);
PreviewCacheInfo preview_cache_info(const PreviewService &service);
// Removes every entry of the disk cache (and the memory cache), then reports what is left.
PreviewCacheInfo preview_cache_clear(PreviewService &service);
