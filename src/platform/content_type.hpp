#pragma once

#include <string>
#include <string_view>

// The MIME type of a file named `file_name` whose first bytes are `head`, as the desktop's
// shared MIME database tells it; "application/octet-stream" when it cannot tell.
std::string guess_mime_type(std::string_view file_name, std::string_view head);
