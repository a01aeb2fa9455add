/*
 * Asks the TIFF, JPEG, CR3 and RAF readers in turn and returns the first engaged result. Only
 * nullopt passes the file on: an engaged result without texts also ends the search.
 */
#include "codecs/camera_capture_time.hpp"

#include "codecs/cr3_capture_time.hpp"
#include "codecs/jpeg_capture_time.hpp"
#include "codecs/raf_capture_time.hpp"
#include "codecs/tiff_capture_time.hpp"

std::optional<ExifCaptureTexts> camera_capture_texts(const ByteReader &read,
                                                     std::uint64_t file_size) {
  if (auto texts = tiff_capture_texts(read, file_size)) {
    return texts;
  }
  if (auto texts = jpeg_capture_texts(read, file_size)) {
    return texts;
  }
  if (auto texts = cr3_capture_texts(read, file_size)) {
    return texts;
  }
  return raf_capture_texts(read, file_size);
}
