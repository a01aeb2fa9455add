#pragma once

#include <string_view>

inline constexpr std::string_view kAppName = "Velmora";
inline constexpr std::string_view kAppId = "com.velmora.desktop";
inline constexpr std::string_view kAppVersion = "1.0.0";
