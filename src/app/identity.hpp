#pragma once

#include "app/version.hpp" // kAppVersion, from the build

#include <string_view>

inline constexpr std::string_view kAppName = "Velmora";
inline constexpr std::string_view kAppId = "com.velmora.desktop";
