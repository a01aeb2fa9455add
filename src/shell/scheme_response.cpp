/*
 * Turns a SchemeReply into a WebKit response and finishes the request with it, and wraps strings
 * as input streams for bodies. The stream's reference is taken over from the reply, so a reply can
 * be finished only once.
 */
#include "shell/scheme_response.hpp"

#include "platform/gobject_ptr.hpp"

#include <libsoup/soup.h>
#include <memory>

namespace {

const char *reason_phrase(int status) {
  switch (status) {
  case 200:
    return "OK";
  case 206:
    return "Partial Content";
  case 403:
    return "Forbidden";
  case 404:
    return "Not Found";
  case 416:
    return "Range Not Satisfiable";
  default:
    return "";
  }
}

} // namespace

GInputStream *memory_stream(std::string bytes) {
  auto owned = std::make_unique<std::string>(std::move(bytes));
  // The string stays at its heap address when the pointer is released below, so data and size
  // remain valid until the free function deletes it.
  const char *data = owned->data();
  const std::size_t size = owned->size();
  GBytes *gbytes = g_bytes_new_with_free_func(
      data, size,
      [](gpointer text) { std::unique_ptr<std::string>(static_cast<std::string *>(text)); },
      owned.release());
  GInputStream *stream = g_memory_input_stream_new_from_bytes(gbytes);
  // The stream holds its own reference, so the string lives as long as the stream needs it.
  g_bytes_unref(gbytes);
  return stream;
}

void finish_scheme_request(WebKitURISchemeRequest *request, const SchemeReply &reply) {
  // A null stream stands for an empty body.
  auto stream = adopt_ref(reply.stream != nullptr ? reply.stream : memory_stream({}));
  auto response = adopt_ref(webkit_uri_scheme_response_new(stream.get(), reply.length));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status),
                                        reason_phrase(reply.status));
  webkit_uri_scheme_response_set_content_type(response.get(), reply.mime_type.c_str());
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", reply.mime_type.c_str());
  for (const auto &[name, value] : reply.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers.
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}
