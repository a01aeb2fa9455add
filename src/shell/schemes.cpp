/*
 * Answers the page, asset and preview schemes, each through a handler that WebKit calls with the
 * request. Pages are answered before their handler returns; previews, and assets that need a JPEG
 * rendition, go through the scheduler in PreviewWorkers, whose callback finishes the request
 * later. Such a request is held by a reference until then. The answers with a body or a status are
 * built as a SchemeReply and end in finish_scheme_request.
 */
#include "shell/schemes.hpp"

#include "app/asset_policy.hpp"
#include "app/asset_service.hpp"
#include "app/content_policy.hpp"
#include "app/packed_pages.hpp"
#include "app/preview_request.hpp"
#include "app/window_settings.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/image_converter.hpp"
#include "previews/service.hpp"
#include "shell/main_loop.hpp"
#include "shell/scheme_response.hpp"

#include <cstdio>
#include <cstdlib>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace {

// Fails the load with an error, so the page gets no response with a status such as 404. The error
// is freed on return.
void fail_request(WebKitURISchemeRequest *request, const std::string &message) {
  GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// The raw (still percent-encoded) path after "scheme://localhost", and the query after it.
std::pair<std::string, std::string> url_path_and_query_of(WebKitURISchemeRequest *request) {
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  const auto authority = uri.find("://");
  if (authority == std::string::npos) {
    return {};
  }
  const auto path_start = uri.find('/', authority + 3);
  if (path_start == std::string::npos) {
    return {};
  }
  std::string path = uri.substr(path_start);
  // The fragment goes before the query is looked for, so a '?' behind a '#' does not count:
  // "/a?x=1#b?c" gives "/a" and "x=1".
  if (const auto fragment = path.find('#'); fragment != std::string::npos) {
    path.resize(fragment);
  }
  const auto query = path.find('?');
  if (query == std::string::npos) {
    return {path, {}};
  }
  return {path.substr(0, query), path.substr(query + 1)};
}

std::string url_path_of(WebKitURISchemeRequest *request) {
  return url_path_and_query_of(request).first;
}

void answer_page(WebKitURISchemeRequest *request, gpointer) {
  const std::string url_path = url_path_of(request);
  PageLookup lookup = lookup_page(packed_files(), url_path);
  if (!lookup.page) {
    fail_request(request, lookup.error);
    return;
  }
  SchemeReply reply;
  reply.mime_type = guess_mime_type(lookup.page->path, lookup.page->body);
  // These endings override the guessed type, because browsers can refuse a module script or a
  // style sheet served under the wrong one. The content policy is sent with the HTML pages, which
  // are the documents it governs.
  if (lookup.page->path.ends_with(".html")) {
    reply.mime_type = "text/html";
    reply.headers.emplace_back("Content-Security-Policy",
                               content_security_policy(packed_inline_script_hashes()));
  } else if (lookup.page->path.ends_with(".js")) {
    reply.mime_type = "text/javascript";
  } else if (lookup.page->path.ends_with(".css")) {
    reply.mime_type = "text/css";
  }
  // The size is read before the body is moved into the stream; afterwards the string no longer
  // holds it.
  reply.length = static_cast<gint64>(lookup.page->body.size());
  reply.stream = memory_stream(std::move(lookup.page->body));
  finish_scheme_request(request, reply);
}

std::optional<std::string> range_header_of(WebKitURISchemeRequest *request) {
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  // Missing headers and a missing Range header give the same nullopt.
  if (headers == nullptr) {
    return std::nullopt;
  }
  const char *range = soup_message_headers_get_one(headers, "Range");
  return range != nullptr ? std::optional<std::string>(range) : std::nullopt;
}

void finish_asset_request(WebKitURISchemeRequest *request, AssetAnswer answer) {
  SchemeReply reply;
  reply.status = answer.status;
  reply.mime_type = answer.mime_type;
  reply.headers = std::move(answer.headers);
  // The page's scheme differs from the asset's, which makes this a cross-origin load. The header
  // is added whatever the status, so the page can read refusals too.
  reply.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  for (auto &header : asset_security_headers()) {
    reply.headers.push_back(std::move(header));
  }
  if (answer.file) {
    reply.length = static_cast<gint64>(answer.file_length);
    // The stream takes over the descriptor, and TRUE makes it close the descriptor when done.
    // Without release() the answer would still own it too.
    reply.stream = g_unix_input_stream_new(answer.file.release(), TRUE);
  } else {
    reply.length = static_cast<gint64>(answer.body.size());
    reply.stream = memory_stream(std::move(answer.body));
  }
  finish_scheme_request(request, reply);
}

// Photos the web view cannot draw get a JPEG rendition, made on a worker; the request is
// finished from the main loop once it is ready (or at once from the cache). When none can be
// made, the file itself is served.
void answer_asset(WebKitURISchemeRequest *request, gpointer data) {
  auto *previews = static_cast<PreviewWorkers *>(data);
  const std::string url_path = url_path_of(request);
  const auto range = range_header_of(request);
  const auto path = asset_file_path(url_path);
  // The order matters: the path is dereferenced only once it is known to exist. What needs no
  // rendition is served right here, and serve_asset gets the raw URL path, so it also decides the
  // answer for a path that could not be resolved.
  if (!path || names_no_file(*path) || !needs_jpeg_rendition(*path)) {
    finish_asset_request(request, serve_asset(url_path, range));
    return;
  }
  // The reference keeps the request alive after this handler returns. Sharing it through a
  // shared_ptr lets the callback be copied without taking another.
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(take_ref(request));
  previews->scheduler().request(
      PreviewRequest{*path, PreviewKind::full, PreviewPriority::rest},
      [held, url_path, range](const PreviewOutcome &outcome) {
        // The range applies to whichever bytes are served, so for a rendition it counts bytes of
        // the JPEG and not of the photo on disk.
        finish_asset_request(
            held->get(), outcome.picture ? serve_bytes(outcome.picture->bytes, "image/jpeg", range)
                                         : serve_asset(url_path, range));
      });
}

// A stream over a preview's bytes that holds the preview instead of copying it.
GInputStream *preview_stream(PreviewBytes picture) {
  auto owned = std::make_unique<PreviewBytes>(std::move(picture));
  // This refers to the string inside the shared picture, which the heap-held PreviewBytes keeps
  // alive. Releasing the unique_ptr in the call below therefore leaves it valid until the free
  // function runs.
  const std::string &bytes = (*owned)->bytes;
  GBytes *gbytes = g_bytes_new_with_free_func(
      bytes.data(), bytes.size(),
      [](gpointer held) { std::unique_ptr<PreviewBytes>(static_cast<PreviewBytes *>(held)); },
      owned.release());
  GInputStream *stream = g_memory_input_stream_new_from_bytes(gbytes);
  g_bytes_unref(gbytes);
  return stream;
}

void finish_preview_request(WebKitURISchemeRequest *request, const PreviewOutcome &outcome,
                            bool prepare_only) {
  PreviewReplyHead head = preview_reply_head(outcome, prepare_only);
  SchemeReply reply;
  reply.status = head.status;
  reply.mime_type = std::move(head.mime_type);
  reply.headers = std::move(head.headers);
  reply.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  // Tested before the picture, since a 204 has no body even when the outcome holds a picture.
  // Failing both, the error text becomes the body.
  if (head.status == 204) {
    reply.length = 0;
    reply.stream = memory_stream(std::string());
  } else if (outcome.picture) {
    reply.length = static_cast<gint64>(outcome.picture->bytes.size());
    reply.stream = preview_stream(outcome.picture);
  } else {
    reply.length = static_cast<gint64>(outcome.error.size());
    reply.stream = memory_stream(outcome.error);
  }
  finish_scheme_request(request, reply);
}

// With VELMORA_PREVIEW_LOG set to a file, every preview request and its answer is written
// there with the time in milliseconds (for finding where a preview's time goes).
void log_preview(const char *what, const std::string &url, std::size_t bytes = 0) {
  // Opened on the first call and kept for the life of the process. If the variable is unset or the
  // file cannot be opened, the pointer stays null and nothing is logged.
  static FILE *log = [] {
    const char *path = std::getenv("VELMORA_PREVIEW_LOG");
    return path == nullptr ? nullptr : std::fopen(path, "a");
  }();
  if (log != nullptr) {
    // The clock is monotonic and counts microseconds, so 1234567 is written as 1234.6. It serves
    // to compare lines, not to tell the time of day.
    std::fprintf(log, "%.1f %s %zu %s\n", g_get_monotonic_time() / 1000.0, what, bytes,
                 url.c_str());
    // Flushed line by line, so the log can be read while the app runs.
    std::fflush(log);
  }
}

// Previews are made (or found) on a worker by urgency and the request is finished from the
// main loop; the window never waits for one.
void answer_preview(WebKitURISchemeRequest *request, gpointer data) {
  auto *previews = static_cast<PreviewWorkers *>(data);
  const auto [url_path, query] = url_path_and_query_of(request);
  log_preview("asked", url_path + "?" + query);
  auto parsed = parse_preview_request(url_path, query);
  // The parser gives either a request or the status to refuse with; a refusal is answered at once
  // and never enters the queue.
  if (const int *status = std::get_if<int>(&parsed)) {
    finish_preview_request(request, PreviewOutcome{nullptr, *status, "Bad preview request"}, false);
    return;
  }
  auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(take_ref(request));
  // Read before the request is moved into the scheduler below.
  const bool prepare_only = std::get<PreviewRequest>(parsed).prepare_only;
  previews->scheduler().request(
      std::move(std::get<PreviewRequest>(parsed)),
      [held, prepare_only, url = url_path + "?" + query](const PreviewOutcome &outcome) {
        log_preview("answered", url, outcome.picture ? outcome.picture->bytes.size() : 0);
        finish_preview_request(held->get(), outcome, prepare_only);
      });
}

} // namespace

void register_page_scheme(WebKitWebContext *context) {
  // The copy gives the C calls a null-terminated name.
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_page, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

// Gives the scheduler its three means: running a task on the pool, bringing work back to the main
// loop, and making a preview with the shared service. The first captures `this`, so the object
// must stay at its address, as the deleted copy operations ensure.
PreviewWorkers::PreviewWorkers()
    : scheduler_([this](PreviewScheduler::Task task) { workers_.run(std::move(task)); },
                 run_on_main_loop,
                 [](const std::string &path, PreviewKind kind, unsigned threads) {
                   return shared_preview_service().get(path, kind, threads);
                 }) {}

void PreviewWorkers::warm_up() {
  // libvips takes tens of milliseconds to start; that is better spent while the start screen
  // waits than on the first picture of a shoot. Called once the window's page has loaded.
  workers_.run(warm_image_converter);
}

void register_asset_scheme(WebKitWebContext *context, PreviewWorkers &previews) {
  const std::string scheme(kAssetScheme);
  // The context gets a bare pointer to `previews` and no destroy function, so it never frees it.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_asset, &previews, nullptr);
  // Lets pages make cross-origin requests to this scheme; the Access-Control-Allow-Origin header
  // on the replies then grants them access.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}

void register_preview_scheme(WebKitWebContext *context, PreviewWorkers &previews) {
  const std::string scheme(kPreviewScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_preview, &previews,
                                         nullptr);
  // Needed for the same reason as on the asset scheme: the replies are read from the page's
  // origin.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(
      webkit_web_context_get_security_manager(context), scheme.c_str());
}
