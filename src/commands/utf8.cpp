/*
 * Repairs byte strings into valid UTF-8 and lower-cases UTF-8 text. Both functions walk the input
 * with sequence_length, whose sign tells a good sequence from a bad one and whose size tells how
 * far to move. It never returns zero, so the loops always advance.
 */
#include "commands/utf8.hpp"

#include <cstdint>
#include <glib.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0U) == 0x80U;
}

// Length of the well-formed sequence starting at `pos`, or the length of the maximal
// ill-formed prefix (at least 1) negated when the bytes there are not well-formed.
int sequence_length(std::string_view bytes, std::size_t pos) {
  // `pos` must lie inside `bytes`; both callers check this in their loop condition.
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80U) {
    return 1;
  }
  int length = 0;
  unsigned char low = 0x80U;
  unsigned char high = 0xBFU;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2U && lead <= 0xDFU) {
    length = 2;
  } else if (lead >= 0xE0U && lead <= 0xEFU) {
    length = 3;
    // The second byte has a narrower range after some leads: 0xE0 would otherwise allow overlong
    // forms, and 0xED surrogates.
    low = lead == 0xE0U ? 0xA0U : 0x80U;
    high = lead == 0xEDU ? 0x9FU : 0xBFU;
  } else if (lead >= 0xF0U && lead <= 0xF4U) {
    length = 4;
    // Likewise 0xF0 would allow overlong forms, and 0xF4 code points above U+10FFFF.
    low = lead == 0xF0U ? 0x90U : 0x80U;
    high = lead == 0xF4U ? 0x8FU : 0xBFU;
  } else {
    return -1;
  }
  for (int i = 1; i < length; ++i) {
    const std::size_t at = pos + static_cast<std::size_t>(i);
    if (at >= bytes.size()) {
      return -i;
    }
    const auto byte = static_cast<unsigned char>(bytes[at]);
    const bool in_range = i == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
    if (!in_range) {
      // The offending byte is not counted, so it is read again as a possible start. For E2 82 41
      // this returns -2: one replacement character, then "A".
      return -i;
    }
  }
  return length;
}

void append_utf8(std::string &out, gunichar c) {
  // g_unichar_to_utf8 needs room for six bytes and adds no terminator, hence the explicit length.
  char buffer[6];
  const gint written = g_unichar_to_utf8(c, buffer);
  out.append(buffer, static_cast<std::size_t>(written));
}

} // namespace

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const int length = sequence_length(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
      pos += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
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
    // g_utf8_get_char does not check its input, so the sequence must have passed the test above.
    const gunichar c = g_utf8_get_char(text.data() + pos);
    if (c == 0x0130U) {
      // LATIN CAPITAL LETTER I WITH DOT ABOVE lower-cases to two code points.
      out.append("i\xCC\x87");
    } else {
      append_utf8(out, g_unichar_tolower(c));
    }
    pos += static_cast<std::size_t>(length);
  }
  return out;
}
