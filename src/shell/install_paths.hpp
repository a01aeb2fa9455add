#pragma once

#include <filesystem>

// The folder holding the executable's bin folder (the build tree or the install prefix),
// under which the app finds its icons (share/icons) and its web process extension
// (lib/velmora/web-process). Empty when the executable's path cannot be read.
std::filesystem::path install_prefix();
