#pragma once

#include "previews/kinds.hpp"
#include "previews/scheduler.hpp"
#include "previews/service.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// preview://localhost/<percent-encoded
// path>?v=<size>-<mtime>&kind=display|card|thumb|full|developed
//                                            &priority=current|next|rest[&prepare=1]
// `v` only tells cached answers apart and is not read; `kind` defaults to display and
// `priority` to rest. With `prepare=1` the preview is only made and kept: the answer is
// 204 with no body, so that the page can have a photo ahead made without receiving it.

// The request a preview URL asks for (`url_path` and `query` still percent-encoded), or the
// status it is refused with: 403 for a path with "../", 404 for one no file can have, 400 for
// a `kind`, `priority` or `prepare` that is not one of the values above.
std::variant<PreviewRequest, int> parse_preview_request(std::string_view url_path,
                                                        std::string_view query);

// What a preview answer carries besides its bytes.
struct PreviewReplyHead {
  int status = 200;
  std::string mime_type;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The header that names why a file is damaged, on the answers that carry (or, for `prepare=1`,
// stand for) a picture made from what of it decodes.
inline constexpr std::string_view kPreviewDamageHeader = "X-Velmora-Damage";

// The status, type and headers of the answer to `outcome`: the picture's type (always an image
// type, never sniffed) or a plain-text failure with its status, and the asset scheme's security
// headers; for a damaged file's picture, kPreviewDamageHeader with the reason (exposed to the
// page's fetch). A picture made for a `prepare_only` request is answered with 204 (no content).
PreviewReplyHead preview_reply_head(const PreviewOutcome &outcome, bool prepare_only = false);
