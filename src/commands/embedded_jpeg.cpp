#include "commands/embedded_jpeg.hpp"

#include "platform/io_error.hpp"
#include "platform/unique_fd.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;

unsigned char byte_at(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// Smallest offset p >= from (p + 1 < n) with bytes[p] == `second` and bytes[p - 1] == 0xFF,
// or npos. `from` must be at least 1.
std::size_t find_pair_ending_at(std::string_view bytes, std::size_t from, unsigned char second) {
  const std::size_t n = bytes.size();
  while (from < n) {
    const void *found = std::memchr(bytes.data() + from, second, n - from);
    if (found == nullptr) {
      return std::string_view::npos;
    }
    const auto at = static_cast<std::size_t>(static_cast<const char *>(found) - bytes.data());
    if (byte_at(bytes, at - 1) == kMarker) {
      return at;
    }
    from = at + 1;
  }
  return std::string_view::npos;
}

} // namespace

// Each start marker's end is the first end pair whose D9 lies at or after start + 3. Starts
// that are still waiting all get the same end, and no start marker can overlap an end pair,
// so of one waiting group only the earliest start (the longest candidate) can win. The scan
// therefore alternates: find the next start (memchr for D8), then its end (memchr for D9),
// and goes on after that end. Every byte is looked at a bounded number of times.
std::optional<JpegSpan> find_largest_embedded_jpeg(std::string_view bytes) {
  const std::size_t n = bytes.size();
  std::optional<JpegSpan> best;
  std::size_t from = 1;
  while (n >= 4 && from < n) {
    // A start FF D8 FF at offset i needs i + 4 <= n.
    std::size_t d8 = find_pair_ending_at(bytes, from, kStartOfImage);
    while (d8 != std::string_view::npos && d8 + 3 <= n && byte_at(bytes, d8 + 1) != kMarker) {
      d8 = find_pair_ending_at(bytes, d8 + 1, kStartOfImage);
    }
    if (d8 == std::string_view::npos || d8 + 3 > n) {
      break;
    }
    const std::size_t start = d8 - 1;
    const std::size_t d9 = find_pair_ending_at(bytes, start + 3, kEndOfImage);
    if (d9 == std::string_view::npos) {
      break; // no end for this start, nor for any later one
    }
    const JpegSpan span{start, d9 + 1};
    // Later groups start later, so ">=" hands ties to the later start.
    if (!best || span.size() >= best->size()) {
      best = span;
    }
    from = d9 + 1;
  }
  return best;
}

namespace {

// Reads until end of file into `buffer` past `filled`, growing it when full; returns 0 or the
// errno of a failed read.
int read_to_end(int fd, std::string &buffer, std::size_t &filled) {
  std::array<char, 65536> spill{};
  while (true) {
    const bool full = filled == buffer.size();
    char *dest = full ? spill.data() : buffer.data() + filled;
    const std::size_t room = full ? spill.size() : buffer.size() - filled;
    const ssize_t got = ::read(fd, dest, room);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (got == 0) {
      return 0;
    }
    if (full) {
      // Longer than it said (or not a regular file).
      buffer.append(spill.data(), static_cast<std::size_t>(got));
    }
    filled += static_cast<std::size_t>(got);
  }
}

} // namespace

BytesResult read_whole_file(const std::string &path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    return {std::nullopt, io_error_text(errno)};
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    return {std::nullopt, io_error_text(errno)};
  }
  std::string contents;
  contents.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0);
  std::size_t filled = 0;
  if (const int error = read_to_end(fd.get(), contents, filled); error != 0) {
    return {std::nullopt, io_error_text(error)};
  }
  contents.resize(filled);
  return {std::move(contents), {}};
}

BytesResult extract_embedded_jpeg_from(std::string_view bytes) {
  const auto span = find_largest_embedded_jpeg(bytes);
  if (!span) {
    return {std::nullopt, "No embedded JPEG found"};
  }
  if (span->size() < kMinEmbeddedJpegSize) {
    return {std::nullopt, "Embedded JPEG too small"};
  }
  return {std::string(bytes.substr(span->start, span->size())), {}};
}

BytesResult extract_embedded_jpeg(const std::string &path) {
  auto file = read_whole_file(path);
  if (!file.bytes) {
    return file;
  }
  return extract_embedded_jpeg_from(*file.bytes);
}
