#pragma once

#include "codecs/jpeg_scaling.hpp"
#include "commands/decode.hpp"
#include "commands/preview_cache.hpp"
#include "commands/preview_disk_cache.hpp"
#include "platform/raw_preview_files.hpp"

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
// The long side of a display copy: pictures larger than kDisplayServedAsIs are reduced to this
// for the screen. One up to a quarter larger is served as it is: decoding its few extra pixels
// costs the web view less than a reduction costs (a 2784-pixel camera preview is shown at once
// instead of decoded, resized and encoded again).
inline constexpr int kDisplayLongSide = kPreviewLongSide;
inline constexpr int kDisplayServedAsIs = kDisplayLongSide + kDisplayLongSide / 4;
// The card copy, for a card box of up to 1200 screen pixels (a window of usual size at one
// device pixel per CSS pixel): a quarter of the display copy's pixels to decode, paint and
// hold. The reduction never goes below three quarters of the target, so a card copy is at
// least 1200 pixels long unless the picture itself is smaller.
inline constexpr int kCardLongSide = 1600;
// The picture of a photo's row in the list (a square of a few dozen pixels): made from the
// card copy in the DCT domain, an eighth of it, 150 to 200 pixels long.
inline constexpr int kThumbLongSide = 200;

// The long side a copy of `kind` is reduced to, and the longest served as it is: up to a
// quarter more (0 and 0 for the full preview, which is never reduced).
int reduced_long_side(PreviewKind kind);
int served_as_is_long_side(PreviewKind kind);

// The largest file the file route serves as it is (a JPEG of a 100-megapixel camera at its
// finest quality); a larger one gets a display copy made from its decoded pixels, never read
// or sent whole.
inline constexpr std::uint64_t kMaxServedFileBytes = std::uint64_t{48} << 20U;

// How a file's preview is made, decided by what the file is.
enum class PreviewRoute {
  file,      // JPEG, PNG, WebP: the file itself (a JPEG cut at its end-of-image marker), a
             // display copy when it is large in pixels or in bytes, or when it is damaged
  rendition, // TIFF, HEIC: a 2400-pixel JPEG rendition
  embedded,  // CR3: the camera's preview found by the embedded scan, never dcraw (whose CR3
             // thumbnail is corrupt and whose developed CR3 is black)
  raw,       // other RAW: the embedded scan when the file holds a camera preview, else the
             // dcraw pipeline (`dcraw -e`, then the developed 2400-pixel JPEG)
  none,      // not a photo format
};
PreviewRoute preview_route_for_extension(std::string_view lowered_ext);

// What a request gets: the picture, or an HTTP-like status and the reason there is none.
struct PreviewOutcome {
  PreviewBytes picture;
  int status = 200; // 404: no such regular file; 415: no preview can be made of it
  std::string error;
  // False for a failure of the moment rather than of the file version (dcraw not installed,
  // say), which is not kept.
  bool lasting = true;
};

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

  // The decode_raw_path record of the file at `path`: RAW files through the service (the full
  // preview as `jpeg`, the display copy beside a larger one), other files as they are.
  DecodeResult decode_record(const std::string &path, unsigned threads = kAllDecodeCores);
  // The decode_raw_bytes record: the bytes go through the same routes as a file's.
  DecodeResult decode_bytes_record(const std::string &filename, const std::string &data_base64,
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
                           unsigned threads);
  PreviewOutcome make_full_with_display_copy(const PreviewKey &key, const std::string &ext,
                                             unsigned threads);
  PreviewOutcome make_display(const PreviewKey &key, const std::string &ext, unsigned threads);
  PreviewOutcome make_thumb(const PreviewKey &key, unsigned threads);
  // A full preview's record, and whether its picture is larger than the screen: then the
  // record carries the display copy beside it, which the caller makes.
  struct FullRecord {
    DecodeResult result;
    bool wants_display_copy = false;
  };
  PreviewOutcome make_developed(const PreviewKey &key, const std::string &ext);
  static FullRecord record_of(const std::string &filename, PreviewOutcome full);

  const PreviewSettings settings_;
  PreviewCache memory_;
  std::optional<PreviewDiskCache> disk_;
  mutable std::mutex mutex_;
  std::map<PreviewKey, std::shared_future<PreviewOutcome>> making_;
  std::size_t productions_ = 0;
};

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

// The service of the running application (disk cache in default_preview_cache_folder()).
PreviewService &shared_preview_service();

// The name of a route as the measurements print it.
std::string_view route_name(PreviewRoute route);
