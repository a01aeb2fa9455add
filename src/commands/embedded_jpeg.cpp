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

} // namespace

// Each start marker's end is the first end pair at or after start + 2. Starts that are still
// waiting all get the same end, and no start marker can overlap an end pair, so among one
// waiting group only the earliest start (the longest candidate) can win. The scan therefore
// keeps just the earliest waiting start and visits only the 0xFF bytes (memchr).
std::optional<JpegSpan> find_largest_embedded_jpeg(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n < 4) {
    return std::nullopt;
  }
  std::optional<JpegSpan> best;
  std::optional<std::size_t> waiting_start;
  std::size_t at = 0;
  while (at + 1 < n) {
    const void* found = std::memchr(bytes.data() + at, kMarker, n - 1 - at);
    if (found == nullptr) {
      break;
    }
    const auto ff = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const unsigned char next = byte_at(bytes, ff + 1);
    if (next == kEndOfImage && waiting_start && *waiting_start + 3 <= ff + 1) {
      const JpegSpan span{*waiting_start, ff + 2};
      // Later groups start later, so ">=" hands ties to the later start.
      if (!best || span.size() >= best->size()) {
        best = span;
      }
      waiting_start.reset();
    } else if (next == kStartOfImage && ff + 4 <= n && byte_at(bytes, ff + 2) == kMarker &&
               !waiting_start) {
      waiting_start = ff;
    }
    at = ff + 1;
  }
  return best;
}

// Reads until end of file into `buffer` past `filled`, growing it when full; returns 0 or the
// errno of a failed read.
int read_to_end(int fd, std::string& buffer, std::size_t& filled) {
  std::array<char, 65536> spill{};
  while (true) {
    const bool full = filled == buffer.size();
    char* dest = full ? spill.data() : buffer.data() + filled;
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

BytesResult read_whole_file(const std::string& path) {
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

BytesResult extract_embedded_jpeg(const std::string& path) {
  auto file = read_whole_file(path);
  if (!file.bytes) {
    return file;
  }
  return extract_embedded_jpeg_from(*file.bytes);
}
