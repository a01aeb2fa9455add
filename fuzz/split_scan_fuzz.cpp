// The split decoder reads untrusted entropy-coded data from camera files on several threads:
// it must never crash, read out of bounds or race, whatever the bytes. The first byte picks
// the scale and the thread count.
#include "codecs/jpeg_split_scan_decoder.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const int eighths = 1 + (data[0] & 7U);
  const unsigned threads = 1 + (data[0] >> 3U) % 3;
  decode_reduced(std::string_view(reinterpret_cast<const char *>(data + 1), size - 1), eighths,
                 threads);
  return 0;
}
