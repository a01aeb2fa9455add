#pragma once

#include "commands/preview_cache.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// Display copies kept on disk, so that a shoot opened again paints at once.

// The default bound on the folder's size.
inline constexpr std::uint64_t kPreviewDiskCacheBytes = std::uint64_t{2} << 30U; // 2 GiB

// $XDG_CACHE_HOME/velmora/previews, or ~/.cache/velmora/previews when XDG_CACHE_HOME is unset,
// empty or not an absolute path.
std::filesystem::path default_preview_cache_folder();

// What the folder holds: the entries' bytes and their count.
struct PreviewCacheUsage {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
};

// One file per preview, named by the SHA-256 of its key (path, size, modification time, kind)
// with ".jpg". An entry is written to a temporary file in the same folder and renamed into
// place, so a reader never sees half of one; an entry that is not one complete JPEG (cut short
// by a crash, damaged on disk) is ignored, removed and made again. When the entries pass the
// bound, the least recently used (by modification time, which a read renews) are removed.
// Only names of that form are counted, removed or cleared. Thread-safe; failures to read or
// write only cost the cache its use.
class PreviewDiskCache {
public:
  explicit PreviewDiskCache(std::filesystem::path folder,
                            std::uint64_t bound_bytes = kPreviewDiskCacheBytes);

  std::optional<std::string> find(const PreviewKey &key);
  void store(const PreviewKey &key, std::string_view jpeg);
  PreviewCacheUsage usage() const;
  // Removes every entry (and leftover temporary files); the count of files removed.
  std::uint64_t clear();

  const std::filesystem::path &folder() const { return folder_; }
  std::filesystem::path entry_path(const PreviewKey &key) const;

private:
  // Drops the least recently used entries beyond the bound, `just_stored` last; with mutex_
  // held.
  void trim(const std::filesystem::path &just_stored);

  const std::filesystem::path folder_;
  const std::uint64_t bound_;
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> held_; // known once the folder has been measured
};
