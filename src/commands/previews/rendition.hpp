#pragma once

#include "commands/previews/decode.hpp"

#include <string>

// A TIFF or HEIC photo sent as base64 text (chosen or dropped, so the window has no path to
// serve it from) as the JPEG rendition a photo with a path gets: `jpeg` set and `source`
// "rendition", or `error` saying why there is none. Never throws; thread-safe.
DecodeResult jpeg_rendition_bytes(const std::string &filename, const std::string &data_base64);
