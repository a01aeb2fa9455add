#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

// Recent JPEG renditions of photos the web view cannot draw (TIFF, HEIC), so that a photo
// shown by its card, list row, inspector and zoom view is converted once.

// The bound on the bytes the rendition cache holds (about 40 renditions of 1.5 MB).
inline constexpr std::size_t kRenditionCacheMiB = 64;

// A rendition is valid for one version of its file: same path, size and modification time.
struct RenditionKey {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  // clang-tidy 14 reads the literal 0 that a defaulted <=> compares with as a null pointer.
  auto operator<=>(const RenditionKey &) const = default; // NOLINT(modernize-use-nullptr)
};

using RenditionBytes = std::shared_ptr<const std::string>;

// Least-recently-used renditions, at most one per path, bounded by their total size.
// Not thread-safe: used on the main loop only.
class RenditionCache {
public:
  explicit RenditionCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // The rendition for `key`, or null. An entry for the same path from another version of
  // the file is dropped.
  RenditionBytes find(const RenditionKey &key);
  // Keeps `bytes` as the most recent entry, dropping the oldest ones beyond the bound. A
  // rendition larger than the whole bound is not kept.
  void insert(const RenditionKey &key, RenditionBytes bytes);

  std::size_t bytes_held() const { return held_; }
  std::size_t entries() const { return entries_.size(); }

private:
  struct Entry {
    RenditionKey key;
    RenditionBytes bytes;
  };
  using Entries = std::list<Entry>; // most recent first

  Entries::iterator entry_for_path(const std::string &path);
  void erase(Entries::iterator entry);

  Entries entries_;
  std::size_t capacity_;
  std::size_t held_ = 0;
};
