/*
 * Derives the prefix from the running executable's path: /opt/velmora/bin/velmora gives
 * /opt/velmora.
 */
#include "shell/install_paths.hpp"

std::filesystem::path install_prefix() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {};
  }
  return exe.parent_path().parent_path();
}
