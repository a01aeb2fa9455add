/*
 * Tests both ends of a preview request: parsing a URL path and query into a request or an error
 * status, and turning an outcome into the status, type and headers of the reply. The parser
 * returns one of two alternatives, so the tests check which one is held before they read it. One
 * test also reads the page's source to compare the kind names on both sides, and so needs the
 * source tree at run time.
 */
#include "app/preview_request.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

namespace {

TEST(PreviewRequest, ReadsThePathKindAndPriority) {
  struct Case {
    std::string_view path;
    std::string_view query;
    std::string file;
    PreviewKind kind;
    PreviewPriority priority;
  };
  // An empty query gives kind display and priority rest. The order of parameters does not matter,
  // and neither "v" without a value nor an unknown name is refused. Query values are decoded as
  // well: %66 is "f", so the last row reads "full".
  const Case cases[] = {
      {"/photos/a.NEF", "", "/photos/a.NEF", PreviewKind::display, PreviewPriority::rest},
      {"/photos/a.NEF", "v=3477280-1700000000000&kind=full", "/photos/a.NEF", PreviewKind::full,
       PreviewPriority::rest},
      {"/photos/a.NEF", "kind=display&priority=current", "/photos/a.NEF", PreviewKind::display,
       PreviewPriority::current},
      {"/photos/a.NEF", "priority=next&v=1-2", "/photos/a.NEF", PreviewKind::display,
       PreviewPriority::next},
      {"/photos/a.NEF", "v=1-2&kind=card&priority=current", "/photos/a.NEF", PreviewKind::card,
       PreviewPriority::current},
      {"/photos/a.NEF", "v=1-2&kind=thumb&priority=rest", "/photos/a.NEF", PreviewKind::thumb,
       PreviewPriority::rest},
      {"/photos/a.NEF", "v=&unknown=1&kind=full", "/photos/a.NEF", PreviewKind::full,
       PreviewPriority::rest},
      {"/photos/a.dng", "v=1-2&kind=developed&priority=rest", "/photos/a.dng",
       PreviewKind::developed, PreviewPriority::rest},
      // Names with spaces, "?", "&", "#" and non-ASCII bytes arrive percent-encoded.
      {"/my%20photos/%3F%26%23%C3%A9.cr3", "kind=%66ull", "/my photos/?&#\xC3\xA9.cr3",
       PreviewKind::full, PreviewPriority::rest},
  };
  for (const Case &c : cases) {
    auto parsed = parse_preview_request(c.path, c.query);
    // ASSERT leaves the test here on a mismatch; std::get below would throw if a status were held.
    ASSERT_TRUE(std::holds_alternative<PreviewRequest>(parsed)) << c.path << "?" << c.query;
    const auto &request = std::get<PreviewRequest>(parsed);
    EXPECT_EQ(request.path, c.file);
    EXPECT_EQ(request.kind, c.kind) << c.query;
    EXPECT_EQ(request.priority, c.priority) << c.query;
    EXPECT_FALSE(request.prepare_only) << c.query;
  }
}

// The names in the `export const <name> = [...]` list of the page's source file `file`.
std::vector<std::string> page_names(const char *file, const std::string &name) {
  // A file that cannot be opened leaves the text empty, so no list is found and the result is
  // empty.
  std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/website/src/" + file);
  std::ostringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::smatch list;
  // The capture runs to the first "]" and may span lines, since the negated class also matches
  // newlines. The spacing around the name must be exactly as written here.
  if (!std::regex_search(source, list, std::regex("export const " + name + " = \\[([^\\]]*)\\]"))) {
    return {};
  }
  std::vector<std::string> names;
  // The regex iterator refers to both this string and `quoted`, so they have to be variables that
  // outlive the loop.
  const std::string items = list[1].str();
  const std::regex quoted("\"([a-z]+)\"");
  for (auto it = std::sregex_iterator(items.begin(), items.end(), quoted);
       it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

// The page builds its preview URLs from its own list of kinds: it is the same as the one the
// URL parser and the disk cache read, and each name reads back as its kind.
TEST(PreviewRequest, ThePageNamesTheKindsAsTheBackendDoes) {
  std::vector<std::string> backend;
  for (const auto &[kind, name] : kPreviewKindNames) {
    backend.emplace_back(name);
    EXPECT_EQ(preview_kind_named(name), kind) << name;
    EXPECT_EQ(preview_kind_name(kind), name);
  }
  // Vectors compare element by element, so the page must list the kinds in the same order too.
  EXPECT_EQ(page_names("previews/previewUrl.ts", "previewKinds"), backend);
  // Names are matched with their case.
  EXPECT_FALSE(preview_kind_named("Display"));
}

TEST(PreviewRequest, ReadsARequestThatOnlyPreparesThePreview) {
  auto parsed =
      parse_preview_request("/photos/a.NEF", "v=1-2&kind=display&priority=rest&prepare=1");
  ASSERT_TRUE(std::holds_alternative<PreviewRequest>(parsed));
  const auto &request = std::get<PreviewRequest>(parsed);
  EXPECT_TRUE(request.prepare_only);
  EXPECT_EQ(request.kind, PreviewKind::display);
  EXPECT_EQ(request.priority, PreviewPriority::rest);
}

TEST(PreviewRequest, RefusesWhatNamesNoPhotoOrAsksForNothingKnown) {
  // 403 answers an upward path, escaped or not; 404 a path that is empty or contains a NUL; 400 a
  // known parameter with a value it does not accept, an empty one included. "prepare=0" is such a
  // value: leaving the parameter out is how a request asks for the picture.
  const std::tuple<std::string_view, std::string_view, int> cases[] = {
      {"/photos/../etc/passwd", "", 403}, {"/photos/%2E%2E/x.nef", "", 403},
      {"/photos/a%00.nef", "", 404},      {"", "", 404},
      {"/a.nef", "kind=huge", 400},       {"/a.nef", "kind=", 400},
      {"/a.nef", "priority=urgent", 400}, {"/a.nef", "prepare=0", 400},
      {"/a.nef", "prepare=", 400},
  };
  for (const auto &[path, query, status] : cases) {
    auto parsed = parse_preview_request(path, query);
    ASSERT_TRUE(std::holds_alternative<int>(parsed)) << path << "?" << query;
    EXPECT_EQ(std::get<int>(parsed), status) << path << "?" << query;
  }
}

TEST(PreviewRequest, AnswersOnlyAsAPictureAndCarriesTheSecurityHeaders) {
  // Wraps a successful outcome around a picture of the given type; its bytes are a dummy, as only
  // the reply's head is checked.
  const auto picture = [](std::string mime_type) {
    return PreviewOutcome{std::make_shared<const PreviewPicture>(PreviewPicture{
                              "bytes", std::move(mime_type), PreviewSource::file, ""}),
                          200,
                          {}};
  };
  EXPECT_EQ(preview_reply_head(picture("image/jpeg")).mime_type, "image/jpeg");
  EXPECT_EQ(preview_reply_head(picture("image/webp")).mime_type, "image/webp");
  // The type stored with a picture is not passed on blindly: one that is no picture type becomes
  // plain bytes.
  EXPECT_EQ(preview_reply_head(picture("text/html")).mime_type, "application/octet-stream");
  const PreviewReplyHead failed = preview_reply_head(PreviewOutcome{nullptr, 404, "gone"});
  EXPECT_EQ(failed.status, 404);
  EXPECT_EQ(failed.mime_type, "text/plain");
  // A preview only prepared answers with no content; a failure still says what failed.
  const PreviewReplyHead prepared = preview_reply_head(picture("image/jpeg"), true);
  EXPECT_EQ(prepared.status, 204);
  EXPECT_EQ(preview_reply_head(PreviewOutcome{nullptr, 415, "not a photo"}, true).status, 415);
  // The headers must be there on failures and on the empty 204 as well, not only when a picture is
  // sent.
  for (const PreviewReplyHead &head :
       {preview_reply_head(picture("image/jpeg")), failed, prepared}) {
    const auto has = [&](std::string_view name, std::string_view value) {
      for (const auto &[n, v] : head.headers) {
        if (n == name && v == value) {
          return true;
        }
      }
      return false;
    };
    EXPECT_TRUE(has("X-Content-Type-Options", "nosniff"));
    EXPECT_TRUE(has("Content-Security-Policy", "default-src 'none'; sandbox"));
  }
}

// A damaged file's picture says why, in a header the page's fetch may read; a sound one does
// not carry it.
TEST(PreviewRequest, NamesADamagedFilesReasonInAHeader) {
  // An empty `damage` makes a sound picture, for which the header must be missing.
  const auto damaged = [](std::string damage) {
    return PreviewOutcome{std::make_shared<const PreviewPicture>(PreviewPicture{
                              "bytes", "image/jpeg", PreviewSource::copy, std::move(damage)}),
                          200,
                          {}};
  };
  // Returns an optional so that a missing header differs from one with an empty value.
  const auto value_of = [](const PreviewReplyHead &head, std::string_view name) {
    for (const auto &[n, v] : head.headers) {
      if (n == name) {
        return std::optional<std::string>(v);
      }
    }
    return std::optional<std::string>();
  };
  struct Case {
    PreviewOutcome outcome;
    bool prepare_only;
    std::optional<std::string> reason;
  };
  // In the third row the newline becomes a space, since a line break would end the header. The two
  // bytes of the accented letter become one space each, which with the space before them makes
  // three at the end.
  const Case cases[] = {
      {damaged("The file is cut short"), false, "The file is cut short"},
      {damaged("The file is cut short"), true, "The file is cut short"}, // 204 carries it too
      {damaged("line\nbreak \xC3\xA9"), false, "line break   "},         // only printable ASCII
      {damaged(""), false, std::nullopt},
      {PreviewOutcome{nullptr, 415, "not a photo"}, false, std::nullopt},
  };
  for (const Case &c : cases) {
    const PreviewReplyHead head = preview_reply_head(c.outcome, c.prepare_only);
    EXPECT_EQ(value_of(head, kPreviewDamageHeader), c.reason);
    // A cross-origin fetch can read a header of this kind only if it is listed here, so the
    // listing must come and go with the reason.
    EXPECT_EQ(value_of(head, "Access-Control-Expose-Headers"),
              c.reason ? std::optional<std::string>(kPreviewDamageHeader) : std::nullopt);
  }
}

} // namespace
