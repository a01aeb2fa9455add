/*
 * Reports the preview disk cache's current use and limit as a JSON-ready record; clearing ends in
 * the same report, so its figures are read after the removal.
 */
#include "commands/previews/cache_info.hpp"

#include "text/utf8.hpp"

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
  // Without a disk folder the bound is given as 0, whatever disk_bytes holds.
  return {usage.bytes, usage.files, folder ? service.settings().disk_bytes : 0,
          folder ? to_valid_utf8(folder->string()) : std::string()};
}

PreviewCacheInfo preview_cache_clear(PreviewService &service) {
  service.clear_caches();
  return preview_cache_info(service);
}
