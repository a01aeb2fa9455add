/*
 * Checks, repairs and lower-cases UTF-8 by stepping from sequence to sequence. One length function
 * decides what is well-formed: a positive result is a sequence to take whole, a negative one the
 * size of the stretch to replace. Lower-casing decodes non-ASCII characters, maps them and encodes
 * the result again.
 */
#include "text/utf8.hpp"

#include "platform/unicode.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Length of the well-formed sequence starting at `pos`, or the length of the maximal
// ill-formed prefix (at least 1) negated when the bytes there are not well-formed.
int sequence_length(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80U) {
    return 1;
  }
  int length = 0;
  // The lead byte narrows the range of the second byte, which keeps out overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  unsigned char low = 0x80U;
  unsigned char high = 0xBFU;
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    low = lead == 0xE0U ? 0xA0U : 0x80U;
    high = lead == 0xEDU ? 0x9FU : 0xBFU;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    low = lead == 0xF0U ? 0x90U : 0x80U;
    high = lead == 0xF4U ? 0x8FU : 0xBFU;
  } else {
    // Stray continuation bytes, C0, C1 and F5 to FF start no sequence, so each counts as one
    // ill-formed byte.
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const std::size_t at = pos + static_cast<std::size_t>(i);
    if (at >= bytes.size()) {
      // The i bytes before this one fitted and form the ill-formed stretch: E2 82 at the end of
      // the text gives -2.
      return -i;
    }
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!in_range) {
      // The byte that does not fit is left for the next step: E2 41 gives -1, and the 41 is then
      // read as "A".
      return -i;
    }
  }
  return length;
}

// The code point of the well-formed sequence of `length` bytes at the start of `bytes`.
char32_t decode(std::string_view bytes, int length) {
  constexpr std::array<unsigned, 5> kLeadBits = {0, 0x7FU, 0x1FU, 0x0FU, 0x07U};
  // Drops the length marker of the lead byte; six bits follow per continuation byte. C3 A9 gives
  // 3, then (3 << 6) | 0x29 = 0xE9.
  auto c = static_cast<char32_t>(static_cast<unsigned char>(bytes[0]) & kLeadBits.at(length));
  for (int i = 1; i < length; ++i) {
    c = (c << 6U) | (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) & 0x3FU);
  }
  return c;
}

// Picks the shortest form that holds `c`, which must be a code point: 0xE9 is below 0x800 and
// becomes C3 A9.
void append_utf8(std::string &out, char32_t c) {
  const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
  if (c < 0x80U) {
    out += byte(c);
  } else if (c < 0x800U) {
    out += byte(0xC0U | (c >> 6U));
    out += byte(0x80U | (c & 0x3FU));
  } else if (c < 0x10000U) {
    out += byte(0xE0U | (c >> 12U));
    out += byte(0x80U | ((c >> 6U) & 0x3FU));
    out += byte(0x80U | (c & 0x3FU));
  } else {
    out += byte(0xF0U | (c >> 18U));
    out += byte(0x80U | ((c >> 12U) & 0x3FU));
    out += byte(0x80U | ((c >> 6U) & 0x3FU));
    out += byte(0x80U | (c & 0x3FU));
  }
}

} // namespace

int utf8_sequence_length(std::string_view bytes, std::size_t pos) {
  return sequence_length(bytes, pos);
}

std::string to_valid_utf8(std::string_view bytes) {
  return rewrite_ill_formed_utf8(
      bytes, [](std::string_view, std::string &out) { out.append(kReplacement); });
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const int length = sequence_length(bytes, pos);
    if (length <= 0) {
      return false;
    }
    pos += static_cast<std::size_t>(length);
  }
  return true;
}

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80U) {
      out.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte));
      ++pos;
      continue;
    }
    const int length = sequence_length(text, pos);
    if (length <= 0) {
      // Not expected for valid text; keep the byte as it is.
      out.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    // decode checks nothing itself, so it may run only after a positive length.
    const char32_t c = decode(text.substr(pos), length);
    if (c == 0x0130U) {
      // LATIN CAPITAL LETTER I WITH DOT ABOVE lower-cases to two code points.
      out.append("i\xCC\x87");
    } else {
      append_utf8(out, unicode_simple_lower(c));
    }
    pos += static_cast<std::size_t>(length);
  }
  return out;
}
