#include "previews/disk_cache.hpp"

#include "codecs/jpeg_structure.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/temp_files.hpp"
#include "platform/user_folders.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kEntrySuffix = ".jpg";
constexpr std::string_view kTempPrefix = ".incoming_";
constexpr std::size_t kDigestLength = 64;
// The first line of every entry, naming its layout.
constexpr std::string_view kEntryMagic = "velmora-preview 1\n";
// The folder is measured again once this part (1/32) of the bound has been stored since the
// last measure.
constexpr std::uint64_t kMeasuresPerBound = 32;

// What an entry was made from: the file's path, size and modification time, and which copy.
std::string key_text(const PreviewKey &key) {
  std::string text = key.path;
  text += '\0';
  text += std::to_string(key.size);
  text += '\0';
  text += std::to_string(key.modified_ns);
  text += '\0';
  text += preview_kind_name(key.kind);
  return text;
}

// Reads the decimal number that `text` opens with, up to `stop`; advances past the stop.
std::optional<std::uint64_t> number_until(std::string_view &text, char stop) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
      *end != stop) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  return value;
}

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

} // namespace

fs::path default_preview_cache_folder() {
  return user_cache_folder().value_or(system_temp_dir()) / "velmora" / "previews";
}

PreviewDiskCache::PreviewDiskCache(fs::path folder, std::uint64_t bound_bytes)
    : folder_(std::move(folder)), bound_(bound_bytes) {}

// The layout: the magic line; "<key length> <damage length> <JPEG length> <SHA-256 of the
// JPEG>\n"; the key's text, the damage text, the JPEG.
std::string preview_entry_bytes(const PreviewKey &key, std::string_view jpeg,
                                std::string_view damage) {
  const std::string made_from = key_text(key);
  std::string entry(kEntryMagic);
  entry += std::to_string(made_from.size()) + ' ' + std::to_string(damage.size()) + ' ' +
           std::to_string(jpeg.size()) + ' ' + sha256_hex(jpeg) + '\n';
  entry += made_from;
  entry += damage;
  entry += jpeg;
  return entry;
}

std::optional<StoredPreview> preview_of_entry(const PreviewKey &key, std::string_view entry) {
  if (!entry.starts_with(kEntryMagic)) {
    return std::nullopt;
  }
  std::string_view rest = entry.substr(kEntryMagic.size());
  const auto key_length = number_until(rest, ' ');
  const auto damage_length = key_length ? number_until(rest, ' ') : std::nullopt;
  const auto jpeg_length = damage_length ? number_until(rest, ' ') : std::nullopt;
  if (!jpeg_length || rest.size() < kDigestLength + 1 || rest[kDigestLength] != '\n') {
    return std::nullopt;
  }
  const std::string_view digest = rest.substr(0, kDigestLength);
  rest.remove_prefix(kDigestLength + 1);
  // Each length is checked against what is left, so that no sum of them can wrap around.
  if (*key_length > rest.size() || *damage_length > rest.size() - *key_length ||
      *jpeg_length != rest.size() - *key_length - *damage_length ||
      rest.substr(0, *key_length) != key_text(key)) {
    return std::nullopt;
  }
  const std::string_view damage = rest.substr(*key_length, *damage_length);
  const std::string_view jpeg = rest.substr(*key_length + *damage_length);
  if (sha256_hex(jpeg) != digest || !has_complete_jpeg_structure(jpeg)) {
    return std::nullopt;
  }
  return StoredPreview{std::string(jpeg), std::string(damage)};
}

fs::path PreviewDiskCache::entry_path(const PreviewKey &key) const {
  return folder_ / (sha256_hex(key_text(key)) + std::string(kEntrySuffix));
}

std::optional<StoredPreview> PreviewDiskCache::find_entry(const PreviewKey &key) {
  const fs::path path = entry_path(key);
  const auto bytes = read_whole_file(path.string());
  if (!bytes) {
    return std::nullopt;
  }
  auto stored = preview_of_entry(key, bytes.value());
  if (!stored) {
    forget_entry(path, bytes->size());
    return std::nullopt;
  }
  std::error_code ignored;
  fs::last_write_time(path, fs::file_time_type::clock::now(), ignored); // recently used
  return stored;
}

std::optional<std::string> PreviewDiskCache::find(const PreviewKey &key) {
  auto stored = find_entry(key);
  return stored ? std::optional(std::move(stored->jpeg)) : std::nullopt;
}

void PreviewDiskCache::forget_entry(const fs::path &path, std::uint64_t size) {
  const std::lock_guard lock(mutex_);
  if (held_) {
    *held_ -= std::min<std::uint64_t>(*held_, size);
  }
  remove_file(path.string());
}

void PreviewDiskCache::store(const PreviewKey &key, std::string_view jpeg,
                             std::string_view damage) {
  const std::string entry = preview_entry_bytes(key, jpeg, damage);
  if (entry.size() > bound_ || !make_folders(folder_.string())) {
    return;
  }
  auto written = write_temp_file(folder_, kTempPrefix, ".part", entry);
  if (!written) {
    return;
  }
  const fs::path target = entry_path(key);
  std::error_code error;
  const auto replaced = fs::file_size(target, error);
  const bool had_one = !error;
  fs::rename(written->path(), target, error);
  if (error) {
    return; // the temporary file goes with `written`
  }
  written->release();
  const std::lock_guard lock(mutex_);
  if (held_) {
    *held_ += entry.size();
    *held_ -= had_one ? std::min<std::uint64_t>(*held_, replaced) : 0;
  }
  // Another instance of the app may be filling the folder too: what it stored is counted at
  // the next measure.
  stored_since_measured_ += entry.size();
  if (!held_ || *held_ > bound_ || stored_since_measured_ >= bound_ / kMeasuresPerBound) {
    trim(target);
  }
}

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
  stored_since_measured_ = 0;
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
