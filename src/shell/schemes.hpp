#pragma once

#include <webkit/webkit.h>

// Registers the page scheme (velmora://, the packed UI) and the local-file scheme
// (asset://) on `context`.
void register_page_scheme(WebKitWebContext *context);
void register_asset_scheme(WebKitWebContext *context);
