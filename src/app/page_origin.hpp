#pragma once

#include <string_view>

// True when `uri` is one of the app's own pages (velmora://localhost/...). Only these may be
// shown in the window and only these get answers from the bridge.
bool is_app_page_uri(std::string_view uri);
