#pragma once

#include "platform/content_type.hpp"
#include "platform/unique_fd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The local-file service behind asset://localhost/<percent-encoded absolute path>.
inline constexpr std::uint64_t kMaxRangeBytes = 1024000;
// A Range header asking for more ranges than this is ignored and the whole file is served
// once (200), as a server may do with any Range header.
inline constexpr std::size_t kMaxRangesPerRequest = 8;

struct AssetAnswer {
  int status = 200;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body; // used when `file` is not set
  UniqueFd file;    // whole-file answers stream straight from the file
  std::uint64_t file_length = 0;
};

struct ByteRange {
  std::uint64_t first;
  std::uint64_t last; // inclusive
};

// Parses a "bytes=..." header against a file of `length` bytes. nullopt when the header
// is not a byte-range header at all or asks for more than kMaxRangesPerRequest ranges (the
// whole file is served); an empty list when no range can be satisfied.
std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header,
                                                        std::uint64_t length);

// Answers a request whose URL path is `url_path` (still percent-encoded).
AssetAnswer serve_asset(std::string_view url_path, const std::optional<std::string> &range_header);

// Same, for bytes already in memory (a JPEG rendition of a format the web view cannot show).
AssetAnswer serve_bytes(std::string bytes, std::string mime_type,
                        const std::optional<std::string> &range_header);

// The decoded file-system path of an asset URL path, or nullopt when it uses "../".
std::optional<std::string> asset_file_path(std::string_view url_path);

// True for a decoded path that no file can have (it holds a NUL byte, which would cut it
// short at the system call); such requests get 404.
bool names_no_file(const std::string &path);
