// The camera-preview readers take offsets, lengths and markers from untrusted RAW files: the
// scan of every byte and the walk of the image directories must never crash or read out of
// bounds, and whatever either returns is a JPEG lying inside the file.
#include "codecs/jpeg_structure.hpp"
#include "codecs/raw_embedded_previews.hpp"
#include "codecs/tiff_directory.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// True when `jpeg` is a stretch of `file` opening with a JPEG start-of-image.
bool jpeg_inside(std::string_view jpeg, std::string_view file) {
  return jpeg.size() >= 3 && jpeg.substr(0, 3) == "\xFF\xD8\xFF" &&
         file.find(jpeg) != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char *>(data), size);
  // The checks production makes walk every segment of each candidate (it then decodes them).
  const JpegCheck complete = [](std::string_view jpeg) {
    const auto frame = jpeg_frame_of(jpeg);
    return has_complete_jpeg_structure(jpeg) && frame && is_displayable_frame(*frame);
  };
  const BytesResult scanned = extract_embedded_jpeg_from(file, complete);
  if (scanned.bytes.has_value() == !scanned.error.empty() ||
      (scanned.bytes && !jpeg_inside(*scanned.bytes, file))) {
    std::abort();
  }
  const auto pointed = preview_from_tiff_directories(reader_of_bytes(file), size, complete);
  if (pointed && !jpeg_inside(*pointed, file)) {
    std::abort();
  }
  return 0;
}
