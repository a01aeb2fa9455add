#pragma once

#include <string>
#include <string_view>
#include <variant>

// Standard base64 (RFC 4648 section 4: A-Z a-z 0-9 + /, "=" padding).

std::string base64_encode(std::string_view bytes);

// Why a text is not strict base64. `text()` gives the message the commands report.
struct Base64Error {
  enum class Kind { invalid_symbol, invalid_length, invalid_last_symbol, invalid_padding };
  Kind kind;
  std::size_t offset = 0; // invalid_symbol, invalid_last_symbol
  unsigned char byte = 0; // invalid_symbol, invalid_last_symbol

  std::string text() const;
  bool operator==(const Base64Error &) const = default;
};

// Decodes strict standard base64: only alphabet symbols, then padding to a multiple of four
// symbols ("=" or "==" exactly as needed, nowhere else), and no stray bits in the last symbol.
// The empty text decodes to no bytes.
std::variant<std::string, Base64Error> base64_decode(std::string_view text);
