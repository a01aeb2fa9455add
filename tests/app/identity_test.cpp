#include "../source_tree.hpp"
#include "app/identity.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// The version of the first <release> of the AppStream metadata: releases are listed newest
// first (appstreamcli validate checks the order).
std::string latest_metainfo_release(const std::string &metainfo) {
  static const std::regex release(R"re(<release\s[^>]*\bversion\s*=\s*["']([^"']*)["'])re");
  std::smatch match;
  return std::regex_search(metainfo, match, release) ? match[1].str() : "(no release)";
}

// The version of the top entry of a Debian changelog: "velmora (1.2.3) unstable; ...".
std::string top_changelog_version(const std::string &changelog) {
  static const std::regex entry(R"re(^velmora \(([^)]*)\))re");
  std::smatch match;
  return std::regex_search(changelog, match, entry, std::regex_constants::match_continuous)
             ? match[1].str()
             : "(no entry for velmora on the first line)";
}

// The version is set once, in CMakeLists.txt; the data files a packager reads say it again.
TEST(AppVersion, IsTheLatestReleaseOfTheMetainfo) {
  const std::string metainfo = source_file_text("data/com.velmora.desktop.metainfo.xml");
  EXPECT_EQ(latest_metainfo_release(metainfo), kAppVersion)
      << "add a <release> for this version at the top of the metainfo's <releases>";
}

TEST(AppVersion, IsTheTopEntryOfTheChangelog) {
  EXPECT_EQ(top_changelog_version(source_file_text("data/changelog")), kAppVersion)
      << "add an entry for this version at the top of data/changelog";
}

TEST(AppVersion, ReadsTheNewestEntryOfEachFile) {
  EXPECT_EQ(latest_metainfo_release(R"(<releases>
    <release version="2.1.0" date="2027-03-01"/>
    <release date="2026-12-16" version='2.0.0'><description/></release>
  </releases>)"),
            "2.1.0");
  EXPECT_EQ(top_changelog_version("velmora (2.1.0) unstable; urgency=medium\n\n  * x\n\n"
                                  "velmora (2.0.0) unstable; urgency=medium\n"),
            "2.1.0");
  EXPECT_EQ(top_changelog_version("other (2.1.0) unstable\n"),
            "(no entry for velmora on the first line)");
}

} // namespace
