#pragma once

#include <string_view>

// True when `name` is `prefix`, then 1 to 20 decimal digits, then `suffix`: the shape of a
// temporary file name made from a nanosecond timestamp.
inline bool is_temp_name(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return false;
  }
  const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  return digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}
