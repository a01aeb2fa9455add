/*
 * Turns a URL path, or bytes already in memory, into a status, headers and a body. A path is
 * decoded and checked before it is opened, and its type is then guessed from the name and the
 * leading bytes. Without a usable Range header the open file itself is handed over; otherwise the
 * wanted stretches are copied into the body. Both entry points share one range builder, which gets
 * its bytes through a callback and relies on the parser having kept every range inside the source.
 */
#include "app/asset_service.hpp"

#include "app/asset_policy.hpp"
#include "app/url_decoding.hpp"
#include "platform/files.hpp"
#include "text/path_escape.hpp"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kBoundary = "velmora-byte-range-boundary";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// The whole text must be digits: from_chars takes no sign or leading space for an unsigned value,
// the end check refuses trailing characters such as "12x", and a number too big for 64 bits comes
// back as an error.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

// One "first-last", "first-" or "-suffix" range; nullopt when unsatisfiable or malformed.
std::optional<ByteRange> parse_one_range(std::string_view text, std::uint64_t length) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos || length == 0) {
    return std::nullopt;
  }
  const auto first_text = trim(text.substr(0, dash));
  const auto last_text = trim(text.substr(dash + 1));
  if (first_text.empty()) {
    auto suffix = parse_number(last_text);
    if (!suffix || *suffix == 0) {
      return std::nullopt;
    }
    // A suffix counts back from the end: with length 1000, "-200" gives 800 to 999. The min keeps
    // the subtraction from wrapping, so "-5000" gives the whole 0 to 999.
    return ByteRange{length - std::min(*suffix, length), length - 1};
  }
  auto first = parse_number(first_text);
  if (!first || *first >= length) {
    return std::nullopt;
  }
  std::uint64_t last = length - 1;
  if (!last_text.empty()) {
    auto parsed = parse_number(last_text);
    if (!parsed || *parsed < *first) {
      return std::nullopt;
    }
    // An end past the file is cut, not refused: "900-5000" of 1000 bytes gives 900 to 999.
    last = std::min(*parsed, length - 1);
  }
  return ByteRange{*first, last};
}

ByteRange capped(ByteRange range) {
  // The end is inclusive, hence the minus one: a range from 0 stops at 1023999. The client gets
  // less than it asked for and learns the real end from Content-Range.
  range.last = std::min(range.last, range.first + kMaxRangeBytes - 1);
  return range;
}

std::string content_range(ByteRange range, std::uint64_t length) {
  return "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" +
         std::to_string(length);
}

std::string base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Appends `count` bytes of `fd` from `offset` to `out`; false when fewer can be read.
bool read_exact_at(int fd, std::string &out, std::uint64_t offset, std::uint64_t count) {
  const std::size_t start = out.size();
  // Grows the string first so the read lands directly behind what it already holds. On failure the
  // string keeps its new length, so its contents must not be taken as file data.
  out.resize(start + count);
  const auto got = read_at(fd, offset, std::span<char>(out).subspan(start));
  return got && got.value() == count;
}

// Builds the 206 / 416 answer for ranges over a source of `length` bytes; `read` appends
// `count` bytes from `offset` to its string argument.
template <typename ReadFn>
AssetAnswer ranged_answer(const std::vector<ByteRange> &ranges, std::uint64_t length,
                          const std::string &mime_type, ReadFn read) {
  AssetAnswer answer;
  // The header was well formed but no range in it fits, so the answer carries only the real length
  // for the client to try again with.
  if (ranges.empty()) {
    answer.status = 416;
    answer.mime_type = "text/plain";
    answer.headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
    return answer;
  }
  answer.status = 206;
  if (ranges.size() == 1) {
    const ByteRange range = capped(ranges.front());
    answer.mime_type = mime_type;
    answer.headers.emplace_back("Content-Range", content_range(range, length));
    // The 206 status and headers are already set here, so a failed read returns a fresh 404 in
    // place of a partly filled answer.
    if (!read(answer.body, range.first, range.last - range.first + 1)) {
      return AssetAnswer{404, "text/plain", {}, {}, {}, 0};
    }
    return answer;
  }
  answer.mime_type = "multipart/byteranges; boundary=" + std::string(kBoundary);
  for (ByteRange range : ranges) {
    // The cap applies to each part separately, so the body can reach the cap times the number of
    // ranges, plus the part headers.
    range = capped(range);
    answer.body += "--" + std::string(kBoundary) + "\r\nContent-Type: " + mime_type +
                   "\r\nContent-Range: " + content_range(range, length) + "\r\n\r\n";
    if (!read(answer.body, range.first, range.last - range.first + 1)) {
      return AssetAnswer{404, "text/plain", {}, {}, {}, 0};
    }
    answer.body += "\r\n";
  }
  answer.body += "--" + std::string(kBoundary) + "--\r\n";
  return answer;
}

AssetAnswer status_only(int status) {
  return AssetAnswer{status, "text/plain", {}, {}, {}, 0};
}

} // namespace

std::optional<std::vector<ByteRange>> parse_byte_ranges(std::string_view header,
                                                        std::uint64_t length) {
  header = trim(header);
  constexpr std::string_view prefix = "bytes=";
  if (header.substr(0, prefix.size()) != prefix) {
    return std::nullopt;
  }
  header.remove_prefix(prefix.size());
  // Eight ranges have seven commas, so eight commas already mean too many. Counting before parsing
  // makes empty and unsatisfiable entries count as well.
  if (std::count(header.begin(), header.end(), ',') >= static_cast<long>(kMaxRangesPerRequest)) {
    return std::nullopt;
  }
  std::vector<ByteRange> ranges;
  while (!header.empty()) {
    const auto comma = header.find(',');
    const auto one = trim(header.substr(0, comma));
    // A bad or unsatisfiable entry is dropped and the others are still served; the list stays
    // empty only when none is usable.
    if (auto range = parse_one_range(one, length)) {
      ranges.push_back(*range);
    }
    if (comma == std::string_view::npos) {
      break;
    }
    header.remove_prefix(comma + 1);
  }
  return ranges;
}

std::optional<std::string> asset_file_path(std::string_view url_path) {
  // The page writes a listed path as it got it, so a name's invalid bytes may come either
  // percent-encoded or in the listing's escaped form; both lead to the same bytes.
  std::string path = unescape_path(percent_decode(url_path));
  // Runs after both decodings, so a "../" written in percent or escaped form is seen too.
  // "/a/../b" and "/a/.." are refused, while "/a..b" passes.
  if (path.find("../") != std::string::npos || path.ends_with("/..") || path == "..") {
    return std::nullopt;
  }
  return path;
}

bool names_no_file(const std::string &path) {
  return path.find('\0') != std::string::npos;
}

AssetAnswer serve_asset(std::string_view url_path, const std::optional<std::string> &range_header) {
  auto path = asset_file_path(url_path);
  if (!path) {
    return status_only(403);
  }
  if (names_no_file(*path)) {
    return status_only(404);
  }
  auto file = open_regular_file(*path);
  if (!file) {
    return status_only(404);
  }
  UniqueFd fd = std::move(file->fd);
  const std::uint64_t length = file->size;
  std::string head;
  // The result is ignored because these bytes only help to guess the type.
  read_exact_at(fd.get(), head, 0, std::min<std::uint64_t>(length, 4096));
  const std::string mime_type = served_asset_type(guess_mime_type(base_name(*path), head));

  auto ranges = range_header ? parse_byte_ranges(*range_header, length) : std::nullopt;
  AssetAnswer answer;
  if (ranges) {
    // The descriptor is borrowed by the callback and stays owned by this function, since the
    // ranges are read before it returns.
    answer = ranged_answer(*ranges, length, mime_type,
                           [&fd](std::string &out, std::uint64_t offset, std::uint64_t count) {
                             return read_exact_at(fd.get(), out, offset, count);
                           });
  } else {
    answer.mime_type = mime_type;
    // Ownership moves to the answer, which keeps the file open until its body has been streamed.
    answer.file = std::move(fd);
    answer.file_length = length;
  }
  // Added to whatever was built above, so 416 and failed-read answers carry it too.
  answer.headers.emplace_back("Accept-Ranges", "bytes");
  return answer;
}

AssetAnswer serve_bytes(std::string bytes, std::string mime_type,
                        const std::optional<std::string> &range_header) {
  // The bytes are moved out only when no range applies; the range path below still reads from
  // them.
  auto ranges = range_header ? parse_byte_ranges(*range_header, bytes.size()) : std::nullopt;
  if (!ranges) {
    AssetAnswer answer;
    answer.mime_type = std::move(mime_type);
    answer.body = std::move(bytes);
    return answer;
  }
  return ranged_answer(*ranges, bytes.size(), mime_type,
                       [&bytes](std::string &out, std::uint64_t offset, std::uint64_t count) {
                         // Cannot come up short, as the parser has already cut each range to the
                         // size of these bytes.
                         out.append(bytes, offset, count);
                         return true;
                       });
}
