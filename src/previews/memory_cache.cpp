/*
 * Keeps previews and failed attempts in memory within a byte bound, in a list ordered from most to
 * least recently used. A lookup moves its entry to the front, and an insertion evicts from the
 * back. The public methods take the mutex and the helpers rely on it being held, so a helper must
 * not lock again.
 */
#include "previews/memory_cache.hpp"

#include <algorithm>

namespace {

// What a kept failure counts against the bound besides its text: room for its key and entry.
constexpr std::size_t kFailureEntryBytes = 256;

} // namespace

std::size_t PreviewCache::Entry::size() const {
  return bytes ? bytes->bytes.size() : kFailureEntryBytes + failure.error.size();
}

// Matches path and kind only, so an entry made from an earlier state of the file is still found
// and can be replaced.
PreviewCache::Entries::iterator PreviewCache::entry_for(const PreviewKey &key) {
  return std::find_if(entries_.begin(), entries_.end(), [&key](const Entry &entry) {
    return entry.key.kind == key.kind && entry.key.path == key.path;
  });
}

void PreviewCache::erase(Entries::iterator entry) {
  // The size must be read before the erase invalidates the iterator.
  held_ -= entry->size();
  entries_.erase(entry);
}

PreviewCache::Entries::iterator PreviewCache::current_entry(const PreviewKey &key) {
  const auto entry = entry_for(key);
  if (entry == entries_.end()) {
    return entry;
  }
  if (entry->key != key) {
    erase(entry); // the file has changed since
    return entries_.end();
  }
  entries_.splice(entries_.begin(), entries_, entry);
  return entries_.begin();
}

PreviewBytes PreviewCache::find(const PreviewKey &key) {
  const std::lock_guard lock(mutex_);
  const auto entry = current_entry(key);
  // A kept failure gives null, just as a miss does.
  return entry == entries_.end() ? nullptr : entry->bytes;
}

std::optional<PreviewFailure> PreviewCache::find_failure(const PreviewKey &key) {
  const std::lock_guard lock(mutex_);
  const auto entry = current_entry(key);
  if (entry == entries_.end() || entry->bytes) {
    return std::nullopt;
  }
  return entry->failure;
}

void PreviewCache::keep(Entry entry) {
  if (const auto old = entry_for(entry.key); old != entries_.end()) {
    erase(old);
  }
  // The old entry is already gone here, so an oversized replacement leaves nothing for that path
  // and kind.
  if (entry.size() > capacity_) {
    return;
  }
  held_ += entry.size();
  entries_.push_front(std::move(entry));
  // With a capacity of 100, adding 30 to 90 held evicts from the back until at most 100 remain;
  // the new entry fits alone, so it stays.
  while (held_ > capacity_) {
    erase(std::prev(entries_.end()));
  }
}

void PreviewCache::insert(const PreviewKey &key, PreviewBytes bytes) {
  const std::lock_guard lock(mutex_);
  if (!bytes) {
    if (const auto old = entry_for(key); old != entries_.end()) {
      erase(old);
    }
    return;
  }
  keep(Entry{key, std::move(bytes), {}});
}

void PreviewCache::insert_failure(const PreviewKey &key, PreviewFailure failure) {
  const std::lock_guard lock(mutex_);
  keep(Entry{key, nullptr, std::move(failure)});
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
