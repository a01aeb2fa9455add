// The TIFF directory reader follows offsets and counts from untrusted camera files: it must
// never crash, read out of bounds, allocate what a count claims or loop, whatever the bytes;
// it reads each directory once, and every JPEG picture it names lies inside the file.
#include "codecs/tiff_directory.hpp"
#include "codecs/tiff_orientation.hpp"
#include "codecs/tiff_previews.hpp"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char *>(data), size);
  const ByteReader read = reader_of_bytes(file);
  if (const auto tiff = TiffReader::open(read, size)) {
    const auto directories = tiff->directories();
    std::set<std::uint32_t> offsets;
    for (const TiffDirectory &directory : directories) {
      if (!offsets.insert(directory.offset).second || directory.offset >= size) {
        std::abort();
      }
      for (const TiffEntry &entry : directory.entries) {
        // Even the largest limit gives no more values than the file holds.
        if (tiff->numbers(entry, UINT32_MAX).size() > size) {
          std::abort();
        }
      }
    }
    if (directories.size() > TiffReader::kMaxDirectories) {
      std::abort();
    }
  }
  for (const TiffJpeg &picture : tiff_jpeg_pictures(read, size)) {
    if (picture.span.start >= picture.span.end || picture.span.end > size) {
      std::abort();
    }
  }
  tiff_orientation(file);
  return 0;
}
