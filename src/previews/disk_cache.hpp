#pragma once

#include "previews/memory_cache.hpp"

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

// A stored preview: its JPEG bytes and the damage of the file it was made from (or empty).
struct StoredPreview {
  std::string jpeg;
  std::string damage;
};

// One file per preview, named by the SHA-256 of its key (path, size, modification time, kind)
// with ".jpg". Each entry opens with a small header that names what it was made from (the
// key's text) and holds the SHA-256 of its JPEG bytes, so that an entry renamed, swapped or
// damaged on disk is never served for another photo. An entry is written to a temporary file
// in the same folder and renamed into place, so a reader never sees half of one; an entry whose
// header does not match its key or its bytes, or whose JPEG is not complete (cut short by a
// crash, damaged on disk), is a miss: removed, and made again. When the entries pass the
// bound, the least recently used (by modification time, which a read renews) are removed; the
// folder's real size is measured again every so often, so that entries another instance of
// the app writes count too. Only names of that form are counted, removed or cleared.
// Thread-safe; failures to read or write only cost the cache its use.
class PreviewDiskCache {
public:
  explicit PreviewDiskCache(std::filesystem::path folder,
                            std::uint64_t bound_bytes = kPreviewDiskCacheBytes);

  std::optional<StoredPreview> find_entry(const PreviewKey &key);
  // The JPEG bytes of find_entry.
  std::optional<std::string> find(const PreviewKey &key);
  void store(const PreviewKey &key, std::string_view jpeg, std::string_view damage = {});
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
  void forget_entry(const std::filesystem::path &path, std::uint64_t size);

  mutable std::mutex mutex_;
  std::optional<std::uint64_t> held_; // known once the folder has been measured
  std::uint64_t stored_since_measured_ = 0;
};

// The bytes of an entry file for `jpeg` made from the preview `key` names, and the preview an
// entry file holds when it was made for `key` and is whole.
std::string preview_entry_bytes(const PreviewKey &key, std::string_view jpeg,
                                std::string_view damage);
std::optional<StoredPreview> preview_of_entry(const PreviewKey &key, std::string_view entry);
