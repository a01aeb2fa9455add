#pragma once

#include <string>
#include <string_view>

// Path joining: `tail` replaces `head` when absolute; otherwise one "/" between them (none
// when `head` is empty or already ends with one). An empty `tail` leaves `head` ending in "/".
std::string join_path(const std::string &head, const std::string &tail);

// The last component of `path`, empty when there is none ("/", "a/..", "."); empty and "."
// components are skipped as path normalisation does ("/a/b/." names "b").
std::string_view last_component(std::string_view path);

// True for a path that names something below a folder: relative, its parts separated by single
// "/", none of them empty, "." or "..". ("IMG_1.NEF", "DCIM/100NIKON/IMG_1.NEF").
bool is_path_below(std::string_view relative);
