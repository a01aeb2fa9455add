/*
 * Tests how the app answers requests for its packed pages and for files on disk. The page tests
 * compress small bodies with Brotli, look them up by URL path and compare the unpacked text. The
 * policy and range tests compare results for literal input. The asset tests write real files into
 * a temporary folder, which their fixture creates before and deletes after each test, and then
 * check status, type, headers and body.
 */
#include "app/asset_policy.hpp"
#include "app/asset_service.hpp"
#include "app/content_policy.hpp"
#include "app/packed_pages.hpp"

#include <algorithm>
#include <brotli/encode.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string compress(const std::string &text) {
  // The encoder writes into a buffer it is given, so the string starts at the largest possible
  // size. `size` goes in as the capacity and comes back as the number of bytes written, to which
  // the string is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t *>(text.data()), &size,
                        reinterpret_cast<std::uint8_t *>(out.data()));
  out.resize(size);
  return out;
}

class PageLookupTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto &[path, body] :
         std::vector<std::pair<std::string, std::string>>{{"/index.html", "INDEX"},
                                                          {"/404.html", "NOT FOUND"},
                                                          {"/404/index.html", "NOT FOUND COPY"},
                                                          {"/guide/index.html", "GUIDE"},
                                                          {"/assets/app.js", "console.log(1)"},
                                                          {"/ü.txt", "UMLAUT"}}) {
      paths_.push_back(path);
      blobs_.push_back(compress(body));
    }
    // A second loop, because the entries point into the blobs: while blobs_ still grows, a
    // reallocation can move a short string's bytes and leave an earlier pointer dangling.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      files_.push_back(
          {paths_[i], reinterpret_cast<const unsigned char *>(blobs_[i].data()), blobs_[i].size()});
    }
  }
  // Puts path and body into one string, so a single comparison shows both which file was chosen
  // and that it was unpacked. When nothing was found, the result is the error text.
  std::string served(std::string_view url_path) {
    PageLookup lookup = lookup_page(files_, url_path);
    return lookup.page ? lookup.page->path + " " + lookup.page->body : lookup.error;
  }

  std::vector<std::string> paths_;
  // Owns the compressed bytes that files_ points into, so it must not change after SetUp.
  std::vector<std::string> blobs_;
  std::vector<PackedFile> files_;
};

TEST_F(PageLookupTest, FollowsTheLookupOrder) {
  EXPECT_EQ(served(""), "/index.html INDEX");
  EXPECT_EQ(served("/"), "/index.html INDEX");
  EXPECT_EQ(served("/assets/app.js"), "/assets/app.js console.log(1)");
  EXPECT_EQ(served("/404"), "/404.html NOT FOUND");
  EXPECT_EQ(served("/guide"), "/guide/index.html GUIDE");
  EXPECT_EQ(served("/no/such/page"), "/index.html INDEX");
  EXPECT_EQ(served("/%C3%BC.txt"), "/ü.txt UMLAUT");
}

TEST_F(PageLookupTest, FailsWithTheDecodedPathWhenNothingFits) {
  // Drops the first entry, /index.html, which would otherwise answer for the unknown path.
  std::vector<PackedFile> without_index(files_.begin() + 1, files_.end());
  PageLookup lookup = lookup_page(without_index, "/missing%20page");
  EXPECT_FALSE(lookup.page);
  EXPECT_EQ(lookup.error, "asset not found: /missing page");
}

// The digests arrive as one string, already quoted, and end up last in script-src. Comparing the
// whole policy makes a change to any directive show up here.
TEST(ContentPolicy, ListsEveryDirectiveAndTheScriptDigests) {
  EXPECT_EQ(
      content_security_policy("'sha256-abc=' 'sha256-def='"),
      "default-src 'self' asset: preview: blob: data:; img-src 'self' asset: preview: blob: data:; "
      "script-src 'self' 'unsafe-inline' 'sha256-abc=' 'sha256-def='; style-src 'self' "
      "'unsafe-inline'; connect-src 'self' preview:");
}

// Builds a header that asks for the same range `count` times: 3 and "0-" give "bytes=0-,0-,0-".
std::string repeated_ranges(std::size_t count, std::string_view one) {
  std::string header = "bytes=";
  for (std::size_t i = 0; i < count; ++i) {
    header += (i == 0 ? "" : ",") + std::string(one);
  }
  return header;
}

using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

struct RangeCase {
  std::string header;
  std::optional<Ranges> ranges; // empty: unsatisfiable (416); nullopt: ignored (whole file)
};

TEST(ByteRanges, ParsesTheFormsOfTheRangeHeader) {
  // Worked for a file of 100 bytes, whose last offset is 99: "-10" means the last ten, 90 to 99;
  // "-500" asks for more than there is and starts at 0; "90-500" is cut to 99. A start past the
  // end or a reversed range leaves an empty list, while an unknown unit makes the header ignored.
  const RangeCase cases[] = {
      {"bytes=0-9", Ranges{{0, 9}}},
      {"bytes=5-", Ranges{{5, 99}}},
      {"bytes=-10", Ranges{{90, 99}}},
      {"bytes=-500", Ranges{{0, 99}}},
      {"bytes=90-500", Ranges{{90, 99}}},
      {"bytes=0-1, 4-5", Ranges{{0, 1}, {4, 5}}},
      {"bytes=100-200", Ranges{}},
      {"bytes=9-3", Ranges{}},
      {"items=0-1", std::nullopt},
      // At most a handful of ranges; more (400 x "0-" would copy the file 400 times) and the
      // header is ignored.
      {repeated_ranges(kMaxRangesPerRequest, "0-"), Ranges(kMaxRangesPerRequest, {0, 99})},
      {repeated_ranges(kMaxRangesPerRequest, "500-"), Ranges{}},
      {repeated_ranges(kMaxRangesPerRequest + 1, "0-"), std::nullopt},
      {repeated_ranges(kMaxRangesPerRequest + 1, "500-"), std::nullopt},
      {repeated_ranges(400, "0-"), std::nullopt},
  };
  for (const RangeCase &c : cases) {
    const auto parsed = parse_byte_ranges(c.header, 100);
    std::optional<Ranges> got;
    if (parsed) {
      // Runs for an empty list too, so that an unsatisfiable header stays distinct from an ignored
      // one.
      got.emplace();
      for (const ByteRange &range : *parsed) {
        got->emplace_back(range.first, range.last);
      }
    }
    EXPECT_EQ(got, c.ranges) << c.header.substr(0, 60);
  }
}

class AssetServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("velmora_asset_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string &name, const std::string &content) {
    const auto path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the content is written
    // before the caller uses the path.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  // Returns the value of the first header with exactly this name, case included, or an empty
  // string when there is none.
  static std::string header(const AssetAnswer &answer, std::string_view name) {
    for (const auto &[key, value] : answer.headers) {
      if (key == name) {
        return value;
      }
    }
    return {};
  }
  std::filesystem::path dir_;
};

TEST_F(AssetServiceTest, ServesWholeFilesAndRanges) {
  // With the three JPEG start bytes the file has 1500003 bytes, more than one range answer may
  // carry, so the open range below has to be cut.
  const std::string content(1500000, 'x');
  const std::string path = write("big photo.jpg", "\xFF\xD8\xFF" + content);
  const std::string url = dir_.string() + "/big%20photo.jpg";

  AssetAnswer whole = serve_asset(url, std::nullopt);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.mime_type, "image/jpeg");
  // A whole file comes back through `file` and its length, whereas ranges come back in `body`.
  EXPECT_TRUE(whole.file);
  EXPECT_EQ(whole.file_length, content.size() + 3);

  AssetAnswer head = serve_asset(url, "bytes=0-2");
  EXPECT_EQ(head.status, 206);
  EXPECT_EQ(head.body, "\xFF\xD8\xFF");
  EXPECT_EQ(header(head, "Content-Range"), "bytes 0-2/1500003");

  // One answer carries at most 1024000 bytes.
  AssetAnswer open_ended = serve_asset(url, "bytes=0-");
  EXPECT_EQ(open_ended.status, 206);
  EXPECT_EQ(open_ended.body.size(), kMaxRangeBytes);
  // 1024000 bytes from offset 0 end at 1023999. The total after the slash tells the client that
  // more is left to ask for.
  EXPECT_EQ(header(open_ended, "Content-Range"), "bytes 0-1023999/1500003");

  // Offsets 3 and 4 are the first two bytes after the JPEG start, hence the "xx" in the second
  // part.
  AssetAnswer several = serve_asset(url, "bytes=0-0, 3-4");
  EXPECT_EQ(several.status, 206);
  EXPECT_TRUE(several.mime_type.starts_with("multipart/byteranges; boundary="));
  EXPECT_NE(several.body.find("Content-Range: bytes 3-4/1500003\r\n\r\nxx\r\n"), std::string::npos);

  EXPECT_EQ(serve_asset(url, "bytes=9999999-").status, 416);

  // 400 open ranges would build 400 copies of the file: the whole file is served once.
  AssetAnswer flood = serve_asset(url, repeated_ranges(400, "0-"));
  EXPECT_EQ(flood.status, 200);
  EXPECT_TRUE(flood.file);
  EXPECT_TRUE(flood.body.empty());
  AssetAnswer bytes_flood =
      serve_bytes(std::string(5000, 'j'), "image/jpeg", repeated_ranges(400, "0-"));
  // Bytes from memory are answered in `body`, and the ignored header leaves them there just once.
  EXPECT_EQ(bytes_flood.status, 200);
  EXPECT_EQ(bytes_flood.body.size(), 5000u);
}

TEST_F(AssetServiceTest, ServesOnlyPicturesAsWhatTheyAre) {
  // The length is given because the literal contains NULs, at which the string would otherwise
  // end: 8 signature bytes, 4 length bytes and "IHDR" make 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  // The PNG bytes under an .html name show that picture content alone is not enough to be served
  // as a picture.
  const std::pair<std::pair<const char *, std::string>, const char *> cases[] = {
      {{"photo.png", png}, "image/png"},
      {{"photo.jpg", "\xFF\xD8\xFF\xE0"}, "image/jpeg"},
      {{"page.html", "<!doctype html><script>alert(1)</script>"}, "application/octet-stream"},
      {{"page.htm", "<html></html>"}, "application/octet-stream"},
      {{"png-named.html", png}, "application/octet-stream"},
      {{"drawing.svg", "<svg xmlns='http://www.w3.org/2000/svg'><script/></svg>"},
       "application/octet-stream"},
      {{"feed.xml", "<?xml version='1.0'?><x/>"}, "application/octet-stream"},
      {{"page.xhtml", "<html xmlns='http://www.w3.org/1999/xhtml'/>"}, "application/octet-stream"},
      {{"tool.js", "alert(1)"}, "application/octet-stream"},
      {{"notes.txt", "hello"}, "application/octet-stream"},
      {{"no-name", "<html><script>alert(1)</script></html>"}, "application/octet-stream"},
  };
  for (const auto &[file, type] : cases) {
    write(file.first, file.second);
    const std::string url = dir_.string() + "/" + file.first;
    EXPECT_EQ(serve_asset(url, std::nullopt).mime_type, type) << file.first;
    // In a multipart answer each part states its own type inside the body, so the rule has to hold
    // there as well.
    AssetAnswer parts = serve_asset(url, "bytes=0-0,1-1");
    EXPECT_EQ(parts.body.find("Content-Type: text/html"), std::string::npos) << file.first;
  }
  // SVG is an image type, but it can contain script, so it is not served as a picture.
  EXPECT_EQ(served_asset_type("image/svg+xml"), "application/octet-stream");
  const auto headers = asset_security_headers();
  const auto has = [&headers](std::string_view name, std::string_view value) {
    return std::find(headers.begin(), headers.end(),
                     std::pair<std::string, std::string>(name, value)) != headers.end();
  };
  // nosniff holds the browser to the declared type, and the policy blocks scripts and loads if an
  // asset is opened as a document.
  EXPECT_TRUE(has("X-Content-Type-Options", "nosniff"));
  EXPECT_TRUE(has("Content-Security-Policy", "default-src 'none'; sandbox"));
}

TEST_F(AssetServiceTest, RefusesUpwardPathsAndAnswers404ForWhatCannotBeOpened) {
  write("photo.png", "png");
  // This path leads back to a file that exists, so the 403 comes from the ".." itself and not from
  // a missing file.
  EXPECT_EQ(
      serve_asset(dir_.string() + "/../" + dir_.filename().string() + "/photo.png", std::nullopt)
          .status,
      403);
  // Here the slash is escaped, which shows that ".." is looked for after decoding.
  EXPECT_EQ(serve_asset(dir_.string() + "/..%2Fphoto.png", std::nullopt).status, 403);
  EXPECT_EQ(serve_asset(dir_.string() + "/missing.png", std::nullopt).status, 404);
  EXPECT_EQ(serve_asset(dir_.string(), std::nullopt).status, 404);
  // Opening a FIFO for reading normally blocks until a writer appears; a 404 shows that the
  // service does not wait for one.
  ASSERT_EQ(mkfifo((dir_ / "pipe.png").c_str(), 0600), 0);
  EXPECT_EQ(serve_asset(dir_.string() + "/pipe.png", std::nullopt).status, 404); // no wait
  EXPECT_EQ(serve_asset("/dev/zero", std::nullopt).status, 404);
  // The plain path succeeds, so the refusals above are not caused by the setup.
  EXPECT_EQ(serve_asset(dir_.string() + "/photo.png", std::nullopt).status, 200);
  // A NUL would cut the path short at the system call and open "photo.png".
  for (const char *tail : {"/photo.png%00.txt", "/photo.png%00", "%00/photo.png"}) {
    EXPECT_EQ(serve_asset(dir_.string() + tail, std::nullopt).status, 404) << tail;
    EXPECT_EQ(serve_asset(dir_.string() + tail, "bytes=0-1").status, 404) << tail;
  }
}

// A Latin-1 name and a name holding a literal U+FFFD look alike on the page; the listed path
// of each (its invalid bytes escaped as NUL and hex digits) must serve that file's own bytes.
TEST_F(AssetServiceTest, LookAlikeNamesAreServedFromTheirOwnFiles) {
  write("caf\xE9.jpg", "\xFF\xD8\xFFlatin-1");
  write("caf\xEF\xBF\xBD.jpg", "\xFF\xD8\xFFliteral");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/caf%00E9.jpg", "\xFF\xD8\xFFlatin-1"}, // the listed path, percent-encoded
      {"/caf%E9.jpg", "\xFF\xD8\xFFlatin-1"},   // the raw byte, percent-encoded
      {"/caf%EF%BF%BD.jpg", "\xFF\xD8\xFFliteral"},
  };
  for (const auto &[tail, content] : cases) {
    // Each file has 10 bytes, so the range is cut to the whole content and the body can be
    // compared directly.
    const AssetAnswer answer = serve_asset(dir_.string() + tail, "bytes=0-99");
    EXPECT_EQ(answer.status, 206) << tail;
    EXPECT_EQ(answer.body, content) << tail;
  }
  // Escapes stand only for bytes that are not ASCII: none can spell "../" or cut the path.
  write("x.jpg", "\xFF\xD8\xFFx");
  // %002E decodes to a NUL and "2E", which is not undone because 0x2E is ASCII. The path therefore
  // names nothing and gets 404, not the 403 of a real "..".
  EXPECT_EQ(serve_asset(dir_.string() + "/%002E%002E/" + dir_.filename().string() + "/x.jpg",
                        std::nullopt)
                .status,
            404);
  EXPECT_EQ(serve_asset(dir_.string() + "/x.jpg%0000", std::nullopt).status, 404);
}

} // namespace
