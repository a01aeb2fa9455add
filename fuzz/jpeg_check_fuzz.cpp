// The thumbnail check walks untrusted JPEG structure: it must never crash or read out of
// bounds, whatever the bytes.
#include "platform/image_converter.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  is_complete_jpeg(std::string_view(reinterpret_cast<const char *>(data), size));
  return 0;
}
