/*
 * Keeps the entries in a list ordered by use: a hit moves to the front, and an insert drops from
 * the back until the total fits. entry_for and erase count on their caller holding mutex_.
 */
#include "commands/preview_cache.hpp"

#include <algorithm>

PreviewCache::Entries::iterator PreviewCache::entry_for(const PreviewKey &key) {
  return std::find_if(entries_.begin(), entries_.end(), [&key](const Entry &entry) {
    return entry.key.kind == key.kind && entry.key.path == key.path;
  });
}

void PreviewCache::erase(Entries::iterator entry) {
  // Subtracted first, because the size is read through the entry that the next line destroys.
  held_ -= entry->bytes->bytes.size();
  entries_.erase(entry);
}

PreviewBytes PreviewCache::find(const PreviewKey &key) {
  const std::lock_guard lock(mutex_);
  const auto entry = entry_for(key);
  if (entry == entries_.end()) {
    return nullptr;
  }
  if (entry->key != key) {
    erase(entry); // the file has changed since
    return nullptr;
  }
  entries_.splice(entries_.begin(), entries_, entry);
  return entries_.front().bytes;
}

void PreviewCache::insert(const PreviewKey &key, PreviewBytes bytes) {
  const std::lock_guard lock(mutex_);
  // The old entry goes even when the new bytes are null or too large to keep.
  if (const auto old = entry_for(key); old != entries_.end()) {
    erase(old);
  }
  if (!bytes || bytes->bytes.size() > capacity_) {
    return;
  }
  held_ += bytes->bytes.size();
  entries_.push_front({key, std::move(bytes)});
  // With a capacity of 100 and 80 held, adding 30 makes 110, so the last entry goes. The new entry
  // fits by itself, so the loop stops before reaching it.
  while (held_ > capacity_) {
    erase(std::prev(entries_.end()));
  }
}

void PreviewCache::clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
  held_ = 0;
}

std::size_t PreviewCache::bytes_held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

std::size_t PreviewCache::entries() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}
