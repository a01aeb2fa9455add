#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

// The text of a file of the repository, by its path from the repository's root.
inline std::string source_file_text(const std::string &relative_path) {
  const std::filesystem::path path = std::filesystem::path(VELMORA_SOURCE_DIR) / relative_path;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error("cannot read " + path.string());
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
