/*
 * Checks a table of URIs for which ones count as the app's own pages: scheme and host must both
 * match, with nothing added to the host.
 */
#include "app/page_origin.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PageOrigin, AcceptsTheAppsOwnPagesOnly) {
  // The refused rows include near misses: a longer host, a port, a user part before "@", and a
  // blob URI that merely contains the app's address.
  const std::pair<const char *, bool> cases[] = {
      {"velmora://localhost/index.html", true},
      {"velmora://localhost/", true},
      {"velmora://localhost", true},
      {"velmora://localhost/guide?x=1#top", true},
      {"velmora://localhost.example.com/index.html", false},
      {"velmora://localhost:8080/index.html", false},
      {"velmora://localhost@evil/index.html", false},
      {"velmora://other/index.html", false},
      {"http://127.0.0.1:8000/", false},
      {"https://localhost/", false},
      {"asset://localhost/home/me/page.html", false},
      {"file:///home/me/page.html", false},
      {"about:blank", false},
      {"data:text/html,<script>1</script>", false},
      {"blob:velmora://localhost/0c6e4f5a", false},
      {"", false},
  };
  for (const auto &[uri, expected] : cases) {
    EXPECT_EQ(is_app_page_uri(uri), expected) << uri;
  }
}

} // namespace
