#pragma once

#include <string>
#include <string_view>

// Which files are photos, and which of them camera RAW, told by their names' extensions and
// the table of photo formats (formats/photo_formats.hpp).

// Extension tests; `ext` is an extension without its dot, compared after lower-casing.
bool is_image_ext(std::string_view ext);
bool is_raw_ext(std::string_view ext);

// The extension of a file name: the text after its last "."; empty when the name has no
// "." or its only "." is the first character, and empty for a name that ends in ".".
std::string_view file_extension(std::string_view file_name);

// The lower-cased extension of a file name as valid UTF-8, empty when there is none.
std::string lowered_extension(std::string_view file_name);
