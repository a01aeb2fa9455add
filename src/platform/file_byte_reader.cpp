/*
 * Wraps a descriptor in a callable that reads at a given offset: a shorter string near the file's
 * end, nullopt on error.
 */
#include "platform/file_byte_reader.hpp"

#include "platform/files.hpp"

#include <span>

ByteReader file_byte_reader(int fd) {
  return [fd](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
    std::string bytes(length, '\0');
    const auto got = read_at(fd, offset, std::span<char>(bytes.data(), bytes.size()));
    if (!got) {
      return std::nullopt;
    }
    bytes.resize(*got);
    return bytes;
  };
}
