/*
 * Converts between bytes and base64 text by way of 24-bit groups, each three bytes or four 6-bit
 * symbols. The decode table is built from the encoder's alphabet at compile time, so the two
 * directions agree. Decoding returns the bytes or the first fault met, checking symbols first,
 * then length, padding and stray bits.
 */
#include "text/base64.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Symbol values run from 0 to 63, so this cannot be one of them.
constexpr std::uint8_t kInvalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr auto kDecode = make_decode_table();

// The cast keeps bytes above 127 from becoming negative indexes where char is signed.
std::uint8_t symbol_value(std::string_view text, std::size_t at) {
  return kDecode[static_cast<unsigned char>(text[at])];
}

} // namespace

std::string base64_encode(std::string_view bytes) {
  // Rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 symbols. Prefilling with '='
  // means the tail below writes only its symbols and the padding is already there.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
  char *dest = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | std::uint32_t{in[i + 2]};
    *dest++ = kAlphabet[(group >> 18) & 63];
    *dest++ = kAlphabet[(group >> 12) & 63];
    *dest++ = kAlphabet[(group >> 6) & 63];
    *dest++ = kAlphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One byte left gives two symbols, two give three: "M" becomes "TQ==".
    std::uint32_t group = std::uint32_t{in[i]} << 16;
    if (rest == 2) {
      group |= std::uint32_t{in[i + 1]} << 8;
    }
    dest[0] = kAlphabet[(group >> 18) & 63];
    dest[1] = kAlphabet[(group >> 12) & 63];
    if (rest == 2) {
      dest[2] = kAlphabet[(group >> 6) & 63];
    }
  }
  return out;
}

std::string Base64Error::text() const {
  switch (kind) {
  case Kind::invalid_symbol:
    return "Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
  case Kind::invalid_length:
    return "Invalid input length.";
  case Kind::invalid_last_symbol:
    return "Invalid last symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) +
           ".";
  case Kind::invalid_padding:
    return "Invalid padding.";
  }
  return "Invalid base64.";
}

std::variant<std::string, Base64Error> base64_decode(std::string_view text) {
  using Kind = Base64Error::Kind;
  std::size_t symbols = text.size();
  // Strips however many '=' end the text; their number is checked later. One elsewhere is reported
  // as an invalid symbol.
  while (symbols > 0 && text[symbols - 1] == '=') {
    --symbols;
  }
  const std::size_t padding = text.size() - symbols;

  std::string out;
  // Room for the whole groups plus the two bytes a tail can add at most.
  out.resize(symbols / 4 * 3 + 2);
  char *dest = out.data();
  std::size_t i = 0;
  // Whole groups of four symbols; an invalid symbol anywhere is reported at its offset.
  for (; i + 4 <= symbols; i += 4) {
    const std::uint8_t a = symbol_value(text, i);
    const std::uint8_t b = symbol_value(text, i + 1);
    const std::uint8_t c = symbol_value(text, i + 2);
    const std::uint8_t d = symbol_value(text, i + 3);
    // Valid values leave the top two bits clear and kInvalid sets them, so one test covers four
    // symbols.
    if (((a | b | c | d) & 0xC0) != 0) { // some symbol is not in the alphabet
      for (std::size_t at = i; at < i + 4; ++at) {
        if (symbol_value(text, at) == kInvalid) {
          return Base64Error{Kind::invalid_symbol, at, static_cast<unsigned char>(text[at])};
        }
      }
    }
    const std::uint32_t group = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) |
                                (std::uint32_t{c} << 6) | std::uint32_t{d};
    *dest++ = static_cast<char>(group >> 16);
    *dest++ = static_cast<char>(group >> 8);
    *dest++ = static_cast<char>(group);
  }
  const std::size_t tail = symbols - i;
  for (std::size_t at = i; at < symbols; ++at) {
    if (symbol_value(text, at) == kInvalid) {
      return Base64Error{Kind::invalid_symbol, at, static_cast<unsigned char>(text[at])};
    }
  }
  // A single symbol carries 6 bits, too few for a byte.
  if (tail == 1) {
    return Base64Error{Kind::invalid_length};
  }
  // Tails of 2 and 3 need two and one '='; the outer remainder turns 4 into 0 when there is no
  // tail, so "TWFu=" is refused.
  if (padding != (4 - tail) % 4) {
    return Base64Error{Kind::invalid_padding};
  }
  if (tail > 0) {
    const std::uint8_t a = symbol_value(text, i);
    const std::uint8_t b = symbol_value(text, i + 1);
    const std::uint8_t c = tail == 3 ? symbol_value(text, i + 2) : 0;
    // The bits below the last whole byte must be zero (canonical encoding).
    const std::size_t last = i + tail - 1;
    // Two symbols hold 12 bits, 4 more than a byte; three hold 18, 2 more than two bytes. "TQ=="
    // passes, but "TR==" ends in value 17, whose low bits leave 1.
    const std::uint8_t stray = tail == 2 ? (b & 0x0F) : (c & 0x03);
    if (stray != 0) {
      return Base64Error{Kind::invalid_last_symbol, last, static_cast<unsigned char>(text[last])};
    }
    const std::uint32_t group =
        (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6);
    *dest++ = static_cast<char>(group >> 16);
    if (tail == 3) {
      *dest++ = static_cast<char>(group >> 8);
    }
  }
  // Cuts the buffer to the bytes written.
  out.resize(static_cast<std::size_t>(dest - out.data()));
  return out;
}
