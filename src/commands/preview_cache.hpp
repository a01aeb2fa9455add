#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

// The previews of recently shown photos, kept in memory so that a photo shown by its card, list
// row, histogram and zoom view is made once.

// Which picture of a photo: the copy sized for the screen, a smaller one for a card that is no
// more than 1200 screen pixels long, or the largest preview there is.
// `developed`: a RAW file's sensor data developed by dcraw into a 2400-pixel JPEG, for a file
// whose camera preview is far smaller than the screen.
enum class PreviewKind { display, full, card, thumb, developed };

// A preview is valid for one version of its file: same path, size and modification time.
struct PreviewKey {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  PreviewKind kind = PreviewKind::display;
  // clang-tidy 14 reads the literal 0 that a defaulted <=> compares with as a null pointer.
  auto operator<=>(const PreviewKey &) const = default; // NOLINT(modernize-use-nullptr)
};

// A preview's bytes and the type they are served as.
struct PreviewPicture {
  std::string bytes;
  std::string mime_type = "image/jpeg";
  std::string source; // the route that made it: "file", "embedded", "dcraw", "rendition", "disk"
  std::string damage; // why the file's picture is damaged (the picture is what decoded); or empty
};
using PreviewBytes = std::shared_ptr<const PreviewPicture>;

// Least-recently-used previews, at most one per path and kind, bounded by their total size.
// Thread-safe.
class PreviewCache {
public:
  explicit PreviewCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // The preview for `key`, or null. An entry for the same path and kind from another version
  // of the file is dropped.
  PreviewBytes find(const PreviewKey &key);
  // Keeps `bytes` as the most recent entry, dropping the oldest ones beyond the bound. A preview
  // larger than the whole bound is not kept.
  void insert(const PreviewKey &key, PreviewBytes bytes);
  void clear();

  std::size_t bytes_held() const;
  std::size_t entries() const;
  std::size_t capacity() const { return capacity_; }

private:
  struct Entry {
    PreviewKey key;
    PreviewBytes bytes;
  };
  using Entries = std::list<Entry>; // most recent first

  Entries::iterator entry_for(const PreviewKey &key);
  void erase(Entries::iterator entry);

  mutable std::mutex mutex_;
  Entries entries_;
  const std::size_t capacity_;
  std::size_t held_ = 0;
};
