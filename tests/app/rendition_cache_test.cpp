/*
 * Checks a cache that keeps one rendition per file path, tied to the file's size and modification
 * time. A test builds a cache with a bound in bytes, inserts strings of a chosen length and reads
 * back finds, the entry count and the bytes held. A find can change the cache: a hit refreshes the
 * entry's rank, and asking for another version of a path drops what was kept, so the order of
 * calls within a test matters.
 */
#include "app/rendition_cache.hpp"

#include <gtest/gtest.h>

namespace {

RenditionBytes bytes_of(std::size_t size, char fill = 'j') {
  return std::make_shared<const std::string>(size, fill);
}

TEST(RenditionCache, FindsWhatWasKeptForTheSameVersionOfTheFile) {
  RenditionCache cache(1000);
  const RenditionKey key{"/photos/a.tif", 500, 42};
  const RenditionBytes jpeg = bytes_of(100);
  EXPECT_FALSE(cache.find(key));
  cache.insert(key, jpeg);
  // Shared pointers compare by address, so the cache must hand back the very string it was given,
  // not an equal copy.
  EXPECT_EQ(cache.find(key), jpeg);
  EXPECT_EQ(cache.bytes_held(), 100u);
}

TEST(RenditionCache, MissesAndDropsTheEntryWhenTheFileChanged) {
  const RenditionKey key{"/photos/a.tif", 500, 42};
  const RenditionKey changed[] = {
      {"/photos/a.tif", 500, 43}, // modified again, same size
      {"/photos/a.tif", 501, 42}, // another size, same time
  };
  for (const RenditionKey &other : changed) {
    RenditionCache cache(1000);
    cache.insert(key, bytes_of(100));
    EXPECT_FALSE(cache.find(other)) << other.size << " " << other.modified_ns;
    EXPECT_EQ(cache.entries(), 0u);
    EXPECT_EQ(cache.bytes_held(), 0u);
    EXPECT_FALSE(cache.find(key)); // the old version is gone for good
  }
  RenditionCache cache(1000);
  cache.insert(key, bytes_of(100));
  cache.insert({"/photos/a.tif", 600, 50}, bytes_of(120));
  EXPECT_EQ(cache.entries(), 1u); // one entry per path
  EXPECT_EQ(cache.bytes_held(), 120u);
}

TEST(RenditionCache, EvictsTheLeastRecentlyUsedBeyondItsBound) {
  RenditionCache cache(300);
  const RenditionKey a{"/a.tif", 1, 1}, b{"/b.tif", 1, 1}, c{"/c.tif", 1, 1}, d{"/d.tif", 1, 1};
  cache.insert(a, bytes_of(100));
  cache.insert(b, bytes_of(100));
  cache.insert(c, bytes_of(100));
  EXPECT_TRUE(cache.find(a)); // a is now the most recent; b the oldest
  // 300 held plus 150 makes 450; dropping b leaves 350, still above 300, so c goes as well and a
  // and d remain with 250.
  cache.insert(d, bytes_of(150));
  EXPECT_TRUE(cache.find(a));
  EXPECT_FALSE(cache.find(b));
  EXPECT_FALSE(cache.find(c));
  EXPECT_TRUE(cache.find(d));
  EXPECT_EQ(cache.bytes_held(), 250u);
  EXPECT_LE(cache.bytes_held(), 300u);
}

TEST(RenditionCache, DoesNotKeepARenditionLargerThanTheWholeBound) {
  RenditionCache cache(300);
  const RenditionKey a{"/a.tif", 1, 1};
  cache.insert(a, bytes_of(100));
  cache.insert({"/huge.tif", 1, 1}, bytes_of(301));
  EXPECT_FALSE(cache.find({"/huge.tif", 1, 1}));
  EXPECT_TRUE(cache.find(a)); // and nothing else was pushed out for it
}

} // namespace
