#pragma once

#include "codecs/jpeg_scaling.hpp"
#include "previews/copies.hpp"
#include "previews/dcraw.hpp"
#include "previews/disk_cache.hpp"
#include "previews/memory_cache.hpp"
#include "previews/routes.hpp"

#include <cstddef>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The one place previews are made: the preview:// scheme, the asset scheme's renditions and the
// decode commands all ask this service, which makes each picture once and keeps it.

// The bound on the previews held in memory (about 80 full camera previews of 2.3 MB, or 400
// display copies of 0.5 MB).
inline constexpr std::size_t kPreviewMemoryMiB = 192;

struct PreviewSettings {
  std::size_t memory_bytes = kPreviewMemoryMiB * 1024 * 1024;
  std::optional<std::filesystem::path> disk_folder; // no disk cache when unset
  std::uint64_t disk_bytes = kPreviewDiskCacheBytes;
  DecodeTools tools;
};

class PreviewService {
public:
  explicit PreviewService(PreviewSettings settings = {});
  PreviewService(const PreviewService &) = delete;
  PreviewService &operator=(const PreviewService &) = delete;

  // The preview of the file at `path` as it is now, its pictures decoded on up to `threads`
  // cores (kAllDecodeCores: every core, up to four). Thread-safe: concurrent requests for the
  // same picture wait for one making of it. Never throws.
  PreviewOutcome get(const std::string &path, PreviewKind kind, unsigned threads = kAllDecodeCores);

  // A file's full preview and, when it is larger than the screen, its display copy beside it
  // (the one the display kind is answered with): what the decode commands answer.
  struct FullAndDisplay {
    PreviewOutcome full;
    PreviewBytes display; // null when the full preview is shown as it is, or none could be made
  };
  FullAndDisplay get_full_and_display(const std::string &path, unsigned threads = kAllDecodeCores);
  // The same for a file that is not kept (sent bytes in a temporary file, `ext` naming their
  // format): made once, neither looked up nor kept in the caches.
  FullAndDisplay make_full_and_display_once(const std::string &path, const std::string &ext,
                                            unsigned threads = kAllDecodeCores);

  // The disk cache's usage, and clearing it (the memory cache goes too). Without a disk cache
  // the usage is zero and clearing removes nothing.
  PreviewCacheUsage disk_usage() const;
  std::uint64_t clear_caches();

  // How many pictures were made rather than found in a cache (for tests and measurements).
  std::size_t productions() const;
  PreviewCache &memory() { return memory_; }
  const PreviewSettings &settings() const { return settings_; }

private:
  // How the full preview is made: alone (checked by the cheapest decode), or, for a caller that
  // needs its display copy next, checked by making that copy, which is then kept too.
  enum class FullMaking { alone, with_display_copy };

  PreviewOutcome get(const std::string &path, PreviewKind kind, FullMaking making,
                     unsigned threads);
  PreviewOutcome produce(const PreviewKey &key, FullMaking making, unsigned threads);
  PreviewOutcome make_full(const std::string &path, const std::string &ext, const JpegCheck &check,
                           unsigned threads) const;
  PreviewOutcome make_full_with_display_copy(const PreviewKey &key, const std::string &ext,
                                             unsigned threads);
  PreviewOutcome make_display(const PreviewKey &key, const std::string &ext, unsigned threads);
  PreviewOutcome make_thumb(const PreviewKey &key, unsigned threads);
  PreviewOutcome make_developed(const PreviewKey &key, const std::string &ext);

  const PreviewSettings settings_;
  PreviewCache memory_;
  std::optional<PreviewDiskCache> disk_;
  mutable std::mutex mutex_;
  std::map<PreviewKey, std::shared_future<PreviewOutcome>> making_;
  std::size_t productions_ = 0;
};

// The service of the running application (disk cache in default_preview_cache_folder()).
PreviewService &shared_preview_service();
