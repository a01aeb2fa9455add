#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Returns `bytes` as valid UTF-8: every maximal ill-formed subsequence becomes one U+FFFD,
// the same replacement a lossy UTF-8 conversion makes for file names and paths.
std::string to_valid_utf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence starting at `pos`, or, when the bytes there are
// ill-formed, the length of the maximal ill-formed subsequence (at least 1) negated.
int utf8_sequence_length(std::string_view bytes, std::size_t pos);

// Rewrites `bytes`: each well-formed sequence is copied, and each maximal ill-formed subsequence
// is replaced by what `replace` makes of it.
template <typename Replace>
std::string rewrite_ill_formed_utf8(std::string_view bytes, Replace replace) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const int length = utf8_sequence_length(bytes, pos);
    const auto size = static_cast<std::size_t>(length > 0 ? length : -length);
    if (length > 0) {
      out.append(bytes.substr(pos, size));
    } else {
      replace(bytes.substr(pos, size), out);
    }
    pos += size;
  }
  return out;
}

// True when `bytes` are well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view bytes);

// Unicode lower-casing of valid UTF-8 text with the full (one-to-many) mappings, such as
// U+0130 -> "i\u0307"; independent of the process locale. The context-dependent final sigma
// is written as the ordinary small sigma.
std::string to_lower_unicode(std::string_view text);
