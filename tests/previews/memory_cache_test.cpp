/*
 * Exercises an in-memory cache that keeps pictures or failures under a key of path, size,
 * modification time and kind. Each test fills its own cache of a given byte bound, then checks
 * lookups and the bytes held. Lookups change the cache: a hit renews an entry's place in the
 * eviction order, and a key with another size or time drops the entry, so the order of calls
 * within a test matters.
 */
#include "previews/memory_cache.hpp"

#include <gtest/gtest.h>

namespace {

// The bytes need not be a real JPEG: `size` is exactly what the picture adds to bytes_held. Each
// call makes a new object and shared pointers compare by address, so an equal result from find is
// the same object, not a copy.
PreviewBytes bytes_of(std::size_t size, char fill = 'j') {
  return std::make_shared<const PreviewPicture>(
      PreviewPicture{std::string(size, fill), "image/jpeg", PreviewSource::file});
}

// With the defaults, keys differ by path alone.
PreviewKey key_of(const char *path, std::uint64_t size = 1, std::int64_t modified = 1,
                  PreviewKind kind = PreviewKind::display) {
  return PreviewKey{path, size, modified, kind};
}

TEST(PreviewCache, FindsWhatWasKeptForTheSameVersionOfTheFile) {
  PreviewCache cache(1000);
  const PreviewKey key = key_of("/photos/a.nef", 500, 42);
  const PreviewBytes jpeg = bytes_of(100);
  EXPECT_FALSE(cache.find(key));
  cache.insert(key, jpeg);
  EXPECT_EQ(cache.find(key), jpeg);
  EXPECT_EQ(cache.bytes_held(), 100u);
}

TEST(PreviewCache, MissesAndDropsTheEntryWhenTheFileChanged) {
  const PreviewKey key = key_of("/photos/a.nef", 500, 42);
  const PreviewKey changed[] = {
      key_of("/photos/a.nef", 500, 43), // modified again, same size
      key_of("/photos/a.nef", 501, 42), // another size, same time
  };
  for (const PreviewKey &other : changed) {
    // A new cache for each variant, as the mismatched lookup empties it.
    PreviewCache cache(1000);
    cache.insert(key, bytes_of(100));
    EXPECT_FALSE(cache.find(other)) << other.size << " " << other.modified_ns;
    EXPECT_EQ(cache.entries(), 0u);
    EXPECT_EQ(cache.bytes_held(), 0u);
    EXPECT_FALSE(cache.find(key)); // the old version is gone for good
  }
  PreviewCache cache(1000);
  cache.insert(key, bytes_of(100));
  // No lookup comes between, so the insert itself must replace the old version: 120 bytes, not
  // 220.
  cache.insert(key_of("/photos/a.nef", 600, 50), bytes_of(120));
  EXPECT_EQ(cache.entries(), 1u); // one entry per path and kind
  EXPECT_EQ(cache.bytes_held(), 120u);
}

TEST(PreviewCache, KeepsTheDisplayCopyAndTheFullPreviewOfAPhotoApart) {
  PreviewCache cache(1000);
  const PreviewBytes display = bytes_of(100, 'd');
  const PreviewBytes full = bytes_of(300, 'f');
  cache.insert(key_of("/a.nef", 1, 1, PreviewKind::display), display);
  cache.insert(key_of("/a.nef", 1, 1, PreviewKind::full), full);
  EXPECT_EQ(cache.find(key_of("/a.nef", 1, 1, PreviewKind::display)), display);
  EXPECT_EQ(cache.find(key_of("/a.nef", 1, 1, PreviewKind::full)), full);
  EXPECT_EQ(cache.bytes_held(), 400u);
}

TEST(PreviewCache, EvictsTheLeastRecentlyUsedBeyondItsBound) {
  PreviewCache cache(300);
  const PreviewKey a = key_of("/a.nef"), b = key_of("/b.nef"), c = key_of("/c.nef"),
                   d = key_of("/d.nef");
  cache.insert(a, bytes_of(100));
  cache.insert(b, bytes_of(100));
  cache.insert(c, bytes_of(100));
  EXPECT_TRUE(cache.find(a)); // a is now the most recent; b the oldest
  // 300 bytes are held, so this makes 450; dropping b leaves 350, still too much, so c goes too
  // and 250 remain.
  cache.insert(d, bytes_of(150));
  EXPECT_TRUE(cache.find(a));
  EXPECT_FALSE(cache.find(b));
  EXPECT_FALSE(cache.find(c));
  EXPECT_TRUE(cache.find(d));
  EXPECT_EQ(cache.bytes_held(), 250u);
  EXPECT_LE(cache.bytes_held(), 300u);
}

TEST(PreviewCache, DoesNotKeepAPreviewLargerThanTheWholeBound) {
  PreviewCache cache(300);
  const PreviewKey a = key_of("/a.nef");
  cache.insert(a, bytes_of(100));
  // One byte over the bound: even an empty cache could not hold it.
  cache.insert(key_of("/huge.nef"), bytes_of(301));
  EXPECT_FALSE(cache.find(key_of("/huge.nef")));
  EXPECT_TRUE(cache.find(a)); // and nothing else was pushed out for it
}

TEST(PreviewCache, KeepsAFailureForOneVersionOfTheFileInPlaceOfAPicture) {
  PreviewCache cache(1000);
  const PreviewKey key = key_of("/photos/broken.orf", 500, 42);
  EXPECT_FALSE(cache.find_failure(key));
  cache.insert_failure(key, {415, "No preview"});
  EXPECT_FALSE(cache.find(key)); // no picture for it
  const auto kept = cache.find_failure(key);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->status, 415);
  EXPECT_EQ(kept->error, "No preview");
  EXPECT_EQ(cache.entries(), 1u);
  EXPECT_GT(cache.bytes_held(), 0u); // failures count against the bound too

  // Another version of the file drops it; a picture made later takes its place.
  EXPECT_FALSE(cache.find_failure(key_of("/photos/broken.orf", 500, 43)));
  EXPECT_EQ(cache.entries(), 0u);
  EXPECT_EQ(cache.bytes_held(), 0u);
  // Put back because the lookup above dropped it, so that the picture has a failure to replace;
  // the final 100 bytes show that none of the failure's cost stays behind.
  cache.insert_failure(key, {415, "No preview"});
  const PreviewBytes jpeg = bytes_of(100);
  cache.insert(key, jpeg);
  EXPECT_EQ(cache.find(key), jpeg);
  EXPECT_FALSE(cache.find_failure(key));
  EXPECT_EQ(cache.bytes_held(), 100u);
}

TEST(PreviewCache, ClearEmptiesIt) {
  PreviewCache cache(300);
  cache.insert(key_of("/a.nef"), bytes_of(100));
  cache.clear();
  EXPECT_FALSE(cache.find(key_of("/a.nef")));
  // The total must fall with the entries, or later inserts would be measured against bytes no
  // longer held.
  EXPECT_EQ(cache.bytes_held(), 0u);
}

} // namespace
