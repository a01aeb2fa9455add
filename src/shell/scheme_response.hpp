#pragma once

#include <string>
#include <utility>
#include <vector>
#include <webkit/webkit.h>

struct SchemeReply {
  int status = 200;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
  GInputStream *stream = nullptr; // adopted
  gint64 length = -1;
};

// Finishes `request` with a response built from `reply` (status, headers, body stream).
void finish_scheme_request(WebKitURISchemeRequest *request, const SchemeReply &reply);

// A stream over bytes held in memory.
GInputStream *memory_stream(std::string bytes);
