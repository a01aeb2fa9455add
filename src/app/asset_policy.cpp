/*
 * Lets a guessed MIME type through only for non-SVG images, and supplies the fixed headers that go
 * with it.
 */
#include "app/asset_policy.hpp"

namespace {

constexpr std::string_view kOpaqueType = "application/octet-stream";

} // namespace

// Both prefix tests are case-sensitive; the shorter image/svg also covers image/svg+xml.
std::string served_asset_type(std::string_view guessed_type) {
  // SVG is an image type that can hold scripts.
  if (guessed_type.starts_with("image/") && !guessed_type.starts_with("image/svg")) {
    return std::string(guessed_type);
  }
  return std::string(kOpaqueType);
}

std::vector<std::pair<std::string, std::string>> asset_security_headers() {
  return {{"X-Content-Type-Options", "nosniff"},
          {"Content-Security-Policy", "default-src 'none'; sandbox"}};
}
