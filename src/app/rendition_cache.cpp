/*
 * Keeps renditions in a list from most to least recently used and evicts from its back. Lookup
 * goes by path alone, so a key with another size or time finds the outdated entry and removes it,
 * and held_ is adjusted with each insertion and erasure.
 */
#include "app/rendition_cache.hpp"

#include <algorithm>

RenditionCache::Entries::iterator RenditionCache::entry_for_path(const std::string &path) {
  return std::find_if(entries_.begin(), entries_.end(),
                      [&path](const Entry &entry) { return entry.key.path == path; });
}

void RenditionCache::erase(Entries::iterator entry) {
  held_ -= entry->bytes->size();
  entries_.erase(entry);
}

RenditionBytes RenditionCache::find(const RenditionKey &key) {
  const auto entry = entry_for_path(key.path);
  if (entry == entries_.end()) {
    return nullptr;
  }
  if (entry->key != key) {
    erase(entry); // the file has changed since
    return nullptr;
  }
  // Relinks the node at the front without copying it.
  entries_.splice(entries_.begin(), entries_, entry);
  return entries_.front().bytes;
}

void RenditionCache::insert(const RenditionKey &key, RenditionBytes bytes) {
  if (const auto old = entry_for_path(key.path); old != entries_.end()) {
    erase(old);
  }
  // Checked after the erase, so a null or oversized rendition still clears the path's old entry.
  if (!bytes || bytes->size() > capacity_) {
    return;
  }
  held_ += bytes->size();
  entries_.push_front({key, std::move(bytes)});
  // Stops before the new entry, which fits the capacity by itself.
  while (held_ > capacity_) {
    erase(std::prev(entries_.end()));
  }
}
