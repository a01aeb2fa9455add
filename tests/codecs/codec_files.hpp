#pragma once

#include "codecs/tiff_previews.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// What the codec tests read: the camera fixtures, whole, and bytes served as a ByteReader.

inline const std::filesystem::path kFixtures = VELMORA_FIXTURES_DIR;

#define REQUIRE_FIXTURES()                                                                         \
  if (!std::filesystem::exists(kFixtures))                                                         \
  GTEST_SKIP() << "no fixtures at " << kFixtures

// The whole file at `path`; empty when it cannot be read.
inline std::string file_bytes(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads `bytes`, which must outlive the reader, as a file of that content.
inline ByteReader reader_of(const std::string &bytes) {
  return [&bytes](std::uint64_t offset, std::size_t length) -> std::optional<std::string> {
    if (offset > bytes.size()) {
      return std::nullopt;
    }
    return bytes.substr(offset, length);
  };
}
