#pragma once

#include <string>
#include <string_view>

// Decodes %XX escapes to raw bytes (a malformed escape is kept as written).
std::string percent_decode(std::string_view text);

// Same, then replaces invalid UTF-8 sequences with U+FFFD.
std::string percent_decode_to_utf8(std::string_view text);
