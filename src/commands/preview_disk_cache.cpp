/*
 * Keeps JPEG previews as files in one folder, each named by a hash of its key, so a lookup needs
 * no index. A store writes a temporary file and renames it into place; a find checks the bytes and
 * renews the file's modification time, which trim uses as the time of last use. held_ is a running
 * total of the entries' sizes, unset until the first store measures the folder or a clear sets it
 * to zero, and guarded by mutex_.
 */
#include "commands/preview_disk_cache.hpp"

#include "jpeg/jpeg_structure.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/temp_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntrySuffix = ".jpg";
constexpr std::string_view kTempPrefix = ".incoming_";
// A SHA-256 digest is 32 bytes, written as two hex digits each.
constexpr std::size_t kDigestLength = 64;

// Trimming, counting and clearing pick entries by this test, so a file with some other kind of
// name in the folder is not taken for one.
bool is_entry_name(const std::string &name) {
  return name.size() == kDigestLength + kEntrySuffix.size() && name.ends_with(kEntrySuffix) &&
         std::all_of(name.begin(), name.begin() + kDigestLength,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_temp_name(const std::string &name) {
  return name.starts_with(kTempPrefix);
}

struct Listed {
  fs::path path;
  std::uint64_t size = 0;
  fs::file_time_type modified;
};

std::vector<Listed> list_entries(const fs::path &folder) {
  std::vector<Listed> found;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code ignored;
    if (!is_entry_name(name) || !it->is_regular_file(ignored)) {
      continue;
    }
    const auto size = it->file_size(ignored);
    const auto modified = it->last_write_time(ignored);
    if (!ignored) {
      found.push_back({it->path(), size, modified});
    }
  }
  return found;
}

// A relative value is treated like a missing one, so the cache folder never depends on the current
// directory through these variables.
std::string absolute_or_empty(const char *value) {
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

} // namespace

fs::path default_preview_cache_folder() {
  fs::path base = absolute_or_empty(std::getenv("XDG_CACHE_HOME"));
  if (base.empty()) {
    const std::string home = absolute_or_empty(std::getenv("HOME"));
    base = home.empty() ? system_temp_dir() : fs::path(home) / ".cache";
  }
  return base / "velmora" / "previews";
}

PreviewDiskCache::PreviewDiskCache(fs::path folder, std::uint64_t bound_bytes)
    : folder_(std::move(folder)), bound_(bound_bytes) {}

// The size and modification time are hashed too, so a changed photo gets a new name; the entry of
// its earlier version is no longer found and stays until it is trimmed or cleared. The NUL between
// fields cannot occur in a path, so two different keys cannot run together into the same text.
fs::path PreviewDiskCache::entry_path(const PreviewKey &key) const {
  std::string text = key.path;
  text += '\0';
  text += std::to_string(key.size);
  text += '\0';
  text += std::to_string(key.modified_ns);
  text += '\0';
  text += key.kind == PreviewKind::display     ? "display"
          : key.kind == PreviewKind::card      ? "card"
          : key.kind == PreviewKind::thumb     ? "thumb"
          : key.kind == PreviewKind::developed ? "developed"
                                               : "full";
  return folder_ / (sha256_hex(text) + std::string(kEntrySuffix));
}

std::optional<std::string> PreviewDiskCache::find(const PreviewKey &key) {
  const fs::path path = entry_path(key);
  auto bytes = read_whole_file(path.string());
  if (!bytes) {
    return std::nullopt;
  }
  // A damaged entry is deleted and reported as a miss, so that the preview can be made and stored
  // afresh. The subtraction is clamped because held_ is unsigned and would wrap below zero.
  if (!has_complete_jpeg_structure(bytes.value())) {
    const std::lock_guard lock(mutex_);
    if (held_) {
      *held_ -= std::min<std::uint64_t>(*held_, bytes->size());
    }
    remove_file(path.string());
    return std::nullopt;
  }
  std::error_code ignored;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ignored); // recently used
  return std::move(bytes.value());
}

void PreviewDiskCache::store(const PreviewKey &key, std::string_view jpeg) {
  if (jpeg.size() > bound_ || !make_folders(folder_.string())) {
    return;
  }
  // Written in the cache folder itself, so the rename below stays within one file system and
  // replaces the target in one step: a reader sees the old entry or the new one, never half of
  // one.
  auto written = write_temp_file(folder_, kTempPrefix, ".part", jpeg);
  if (!written) {
    return;
  }
  const fs::path target = entry_path(key);
  std::error_code error;
  // Must be asked before the rename, after which the target is already the new file. With 500
  // held, an 80-byte preview replacing a 60-byte one gives 580, then 520.
  const auto replaced = fs::file_size(target, error);
  const bool had_one = !error;
  fs::rename(written->path(), target, error);
  if (error) {
    return; // the temporary file goes with `written`
  }
  // The temporary name no longer exists after the rename, so `written` gives up its claim to it.
  written->release();
  const std::lock_guard lock(mutex_);
  if (held_) {
    *held_ += jpeg.size();
    *held_ -= had_one ? std::min<std::uint64_t>(*held_, replaced) : 0;
  }
  // The folder is walked only when the total is not yet known or has passed the bound; other
  // stores just adjust held_.
  if (!held_ || *held_ > bound_) {
    trim(target);
  }
}

// The caller holds mutex_. The total is measured anew from the folder, which also corrects any
// drift in held_.
void PreviewDiskCache::trim(const fs::path &just_stored) {
  auto entries = list_entries(folder_);
  std::uint64_t total = 0;
  for (const Listed &entry : entries) {
    total += entry.size;
  }
  if (total > bound_) {
    std::sort(entries.begin(), entries.end(),
              [](const Listed &a, const Listed &b) { return a.modified < b.modified; });
    // The entry just stored is the most recently used whatever its time says: on a coarse
    // clock it can tie with entries used a moment before it, and sort ahead of them.
    std::stable_partition(entries.begin(), entries.end(),
                          [&](const Listed &entry) { return entry.path != just_stored; });
    // Goes from the least recently used up: with a bound of 100 and entries of 30, 50 and 40,
    // removing the 30 leaves 90 and ends the loop. A file that cannot be removed still counts, so
    // the next one is tried.
    for (const Listed &entry : entries) {
      if (total <= bound_) {
        break;
      }
      if (remove_file(entry.path.string())) {
        total -= entry.size;
      }
    }
  }
  held_ = total;
}

PreviewCacheUsage PreviewDiskCache::usage() const {
  PreviewCacheUsage usage;
  for (const Listed &entry : list_entries(folder_)) {
    usage.bytes += entry.size;
    ++usage.files;
  }
  return usage;
}

std::uint64_t PreviewDiskCache::clear() {
  const std::lock_guard lock(mutex_);
  std::uint64_t removed = 0;
  std::error_code error;
  // Paths are gathered first and removed afterwards, so the folder does not change under the
  // iterator. Temporary files left behind go as well and are included in the returned count,
  // though usage does not count them.
  std::vector<fs::path> doomed;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (is_entry_name(name) || is_temp_name(name)) {
      doomed.push_back(it->path());
    }
  }
  for (const fs::path &path : doomed) {
    if (remove_file(path.string())) {
      ++removed;
    }
  }
  held_ = 0;
  return removed;
}
