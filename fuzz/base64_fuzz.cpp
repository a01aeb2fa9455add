// The strict base64 decoder: whatever it accepts is canonical (encoding the result gives the
// input back), and every byte string survives a round trip.
#include "text/base64.hpp"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char *>(data), size);
  const auto decoded = base64_decode(input);
  if (const auto *bytes = std::get_if<std::string>(&decoded)) {
    if (base64_encode(*bytes) != input) {
      std::abort();
    }
  } else if (std::get<Base64Error>(decoded).text().empty()) {
    std::abort();
  }
  const auto round_trip = base64_decode(base64_encode(input));
  if (!std::holds_alternative<std::string>(round_trip) ||
      std::get<std::string>(round_trip) != input) {
    std::abort();
  }
  return 0;
}
