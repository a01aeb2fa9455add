/*
 * Gives file names a reversible text form: the UTF-8 rewriter hands over each ill-formed stretch,
 * whose bytes become NUL escapes, and the way back turns those escapes into bytes again.
 */
#include "text/path_escape.hpp"

#include "text/utf8.hpp"

#include <optional>

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::optional<unsigned> hex_value(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'A' && c <= 'F') {
    return static_cast<unsigned>(c - 'A' + 10);
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  return std::nullopt;
}

// The byte escaped at `pos` (a NUL and two hex digits), when it is one the escape writes.
std::optional<char> escaped_byte(std::string_view text, std::size_t pos) {
  // Both digits must lie inside the text: a NUL at 3 needs a size of at least 6.
  if (text[pos] != '\0' || pos + 2 >= text.size()) {
    return std::nullopt;
  }
  const auto high = hex_value(text[pos + 1]);
  const auto low = hex_value(text[pos + 2]);
  // Bytes below 0x80 are never escaped, so a high digit under 8 marks no escape.
  if (!high || !low || *high < 8) {
    return std::nullopt;
  }
  return static_cast<char>((*high << 4U) | *low);
}

} // namespace

std::string escape_path(std::string_view bytes) {
  return rewrite_ill_formed_utf8(bytes, [](std::string_view ill_formed, std::string &out) {
    for (const char raw : ill_formed) {
      const auto byte = static_cast<unsigned char>(raw);
      out += '\0';
      out += kHexDigits[byte >> 4U];
      out += kHexDigits[byte & 0x0FU];
    }
  });
}

std::string unescape_path(std::string_view text) {
  if (text.find('\0') == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    if (const auto byte = escaped_byte(text, pos)) {
      out += *byte;
      pos += 3;
    } else {
      // A NUL that starts no escape is copied alone; the characters after it are read as usual.
      out += text[pos];
      ++pos;
    }
  }
  return out;
}
