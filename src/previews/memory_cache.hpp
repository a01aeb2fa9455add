#pragma once

#include "previews/kinds.hpp"

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The previews of recently shown photos, kept in memory so that a photo shown by its card, list
// row, histogram and zoom view is made once.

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
  PreviewSource source = PreviewSource::file;
  std::string damage; // why the file's picture is damaged (the picture is what decoded); or empty
};
using PreviewBytes = std::shared_ptr<const PreviewPicture>;

// Why no preview of a kind can be made of one version of a file: an HTTP-like status and the
// reason, kept so that asking again (the page reads the reason with a second request) does not
// run the whole route, a RAW developer included, once more.
struct PreviewFailure {
  int status = 415;
  std::string error;
};

// Least-recently-used previews and failures, at most one per path and kind, bounded by their
// total size. Thread-safe.
class PreviewCache {
public:
  explicit PreviewCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // The preview for `key`, or null (also when a failure is kept for it). An entry for the same
  // path and kind from another version of the file is dropped.
  PreviewBytes find(const PreviewKey &key);
  // The failure kept for `key`, if any (dropping one of another version, as find does).
  std::optional<PreviewFailure> find_failure(const PreviewKey &key);
  // Keeps `bytes` as the most recent entry, dropping the oldest ones beyond the bound. A preview
  // larger than the whole bound is not kept.
  void insert(const PreviewKey &key, PreviewBytes bytes);
  // Keeps `failure` as the most recent entry for `key`, in place of a picture.
  void insert_failure(const PreviewKey &key, PreviewFailure failure);
  void clear();

  std::size_t bytes_held() const;
  std::size_t entries() const;
  std::size_t capacity() const { return capacity_; }

private:
  struct Entry {
    PreviewKey key;
    PreviewBytes bytes; // null for a failure
    PreviewFailure failure;
    std::size_t size() const;
  };
  using Entries = std::list<Entry>; // most recent first

  Entries::iterator entry_for(const PreviewKey &key);
  // The entry for `key` made the most recent, or end() (dropping one of another version).
  Entries::iterator current_entry(const PreviewKey &key);
  void keep(Entry entry);
  void erase(Entries::iterator entry);

  mutable std::mutex mutex_;
  Entries entries_;
  const std::size_t capacity_;
  std::size_t held_ = 0;
};
