#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What every asset:// answer carries so that a local file can only ever be shown as a
// picture: a file is never run as a page, a script or a style sheet.

// The type an asset answer is served as: raster image types as guessed, everything else
// (HTML, XML, SVG, scripts, text, unknown) as application/octet-stream.
std::string served_asset_type(std::string_view guessed_type);

// The headers added to every asset answer: no type sniffing, and a policy that lets a
// document from the asset scheme load and run nothing.
std::vector<std::pair<std::string, std::string>> asset_security_headers();
