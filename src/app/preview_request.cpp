#include "app/preview_request.hpp"

#include "app/asset_policy.hpp"
#include "app/asset_service.hpp"
#include "app/url_decoding.hpp"

namespace {

template <typename Value>
bool read_choice(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, Value>> choices, Value &into) {
  for (const auto &[name, value] : choices) {
    if (text == name) {
      into = value;
      return true;
    }
  }
  return false;
}

} // namespace

std::variant<PreviewRequest, int> parse_preview_request(std::string_view url_path,
                                                        std::string_view query) {
  auto path = asset_file_path(url_path);
  if (!path) {
    return 403;
  }
  if (names_no_file(*path) || path->empty() || path->front() != '/') {
    return 404;
  }
  PreviewRequest request{std::move(*path)};
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const auto equals = pair.find('=');
    const std::string name = percent_decode(pair.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string() : percent_decode(pair.substr(equals + 1));
    if (name == "kind") {
      const auto kind = preview_kind_named(value);
      if (!kind) {
        return 400;
      }
      request.kind = *kind;
    }
    if (name == "priority") {
      const auto priority = preview_priority_named(value);
      if (!priority) {
        return 400;
      }
      request.priority = *priority;
    }
    if (name == "prepare" && !read_choice(value, {{"1", true}}, request.prepare_only)) {
      return 400;
    }
  }
  return request;
}

namespace {

// Only printable ASCII goes into a header value.
std::string header_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    out += c >= ' ' && c <= '~' ? c : ' ';
  }
  return out;
}

// A picture of a damaged file says why, in a header the page may read.
void add_damage(PreviewReplyHead &head, const PreviewOutcome &outcome) {
  if (outcome.picture && !outcome.picture->damage.empty()) {
    head.headers.emplace_back(std::string(kPreviewDamageHeader),
                              header_text(outcome.picture->damage));
    head.headers.emplace_back("Access-Control-Expose-Headers", std::string(kPreviewDamageHeader));
  }
}

} // namespace

PreviewReplyHead preview_reply_head(const PreviewOutcome &outcome, bool prepare_only) {
  PreviewReplyHead head;
  if (outcome.picture && prepare_only) {
    head.status = 204;
    head.mime_type = "text/plain";
    head.headers = asset_security_headers();
    add_damage(head, outcome);
    return head;
  }
  if (outcome.picture) {
    head.mime_type = served_asset_type(outcome.picture->mime_type);
  } else {
    head.status = outcome.status == 200 ? 500 : outcome.status;
    head.mime_type = "text/plain";
  }
  head.headers = asset_security_headers();
  if (outcome.picture) {
    // An address names one version of a file (its size and modification time), so what it
    // answered never changes: the web view may keep it and share one decoded picture among
    // every element that shows it.
    head.headers.emplace_back("Cache-Control", "max-age=31536000, immutable");
  }
  add_damage(head, outcome);
  return head;
}
