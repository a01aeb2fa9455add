#pragma once

#include <webkit/webkit.h>

// Keeps `view` on the app's own pages: every navigation (of the window or of a frame in it)
// to anything other than velmora://localhost/... is refused, and so is every new window.
// Links to the outside are opened through the open_external command instead.
void keep_to_app_pages(WebKitWebView *view);
