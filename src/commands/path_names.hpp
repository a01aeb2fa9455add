#pragma once

#include <string>
#include <string_view>

// Path joining: `tail` replaces `head` when absolute; otherwise one "/" between them (none
// when `head` is empty or already ends with one). An empty `tail` leaves `head` ending in "/".
std::string join_path(const std::string &head, const std::string &tail);

// The last component of `path`, empty when there is none ("/", "a/..", "."); empty and "."
// components are skipped as path normalisation does ("/a/b/." names "b").
std::string_view last_component(std::string_view path);
