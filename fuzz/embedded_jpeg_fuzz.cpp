// The linear embedded-JPEG scan must choose exactly what the literal scan chooses (every start
// marker searched forward to its first end pair) on any input.
#include "codecs/raw_embedded_previews.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

std::optional<JpegSpan> literal_scan(std::string_view b) {
  std::optional<JpegSpan> best;
  const std::size_t n = b.size();
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  for (std::size_t i = 0; n >= 4 && i + 4 <= n; ++i) {
    if (at(i) != 0xFF || at(i + 1) != 0xD8 || at(i + 2) != 0xFF) {
      continue;
    }
    for (std::size_t k = i + 3; k < n; ++k) {
      if (at(k - 1) == 0xFF && at(k) == 0xD9) {
        if (!best || k + 1 - i >= best->size()) {
          best = JpegSpan{i, k + 1};
        }
        break;
      }
    }
  }
  return best;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char *>(data), size);
  if (find_largest_embedded_jpeg(bytes) != literal_scan(bytes)) {
    std::abort();
  }
  const auto extracted = extract_embedded_jpeg_from(bytes);
  if (extracted.bytes.has_value() == !extracted.error.empty()) {
    std::abort();
  }
  return 0;
}
