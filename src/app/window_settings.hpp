#pragma once

#include <string_view>

struct WindowSettings {
  std::string_view label;
  std::string_view title;
  std::string_view start_page;
  int width;
  int height;
  int min_width;
  int min_height;
  // The dark theme's background, shown until the page paints.
  double background_red, background_green, background_blue;
};

inline constexpr WindowSettings kMainWindow{"main", "Velmora",  "index.html", 1280,      820, 900,
                                            600,    13 / 255.0, 13 / 255.0,   15 / 255.0};

// The origin the pages are served from and the scheme of the local-file service.
inline constexpr std::string_view kPageScheme = "velmora";
inline constexpr std::string_view kPageOrigin = "velmora://localhost";
inline constexpr std::string_view kAssetScheme = "asset";
// The scheme that serves photo previews as JPEG bytes.
inline constexpr std::string_view kPreviewScheme = "preview";
