/*
 * Checks where the per-user state, cache and config folders land. The first test hands both values
 * straight to xdg_folder from a table; the second sets the environment that the three public
 * functions read. Both rest on one rule: an absolute XDG value wins, else the folder sits under an
 * absolute home.
 */
#include "platform/user_folders.hpp"
#include "scoped_variable.hpp"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct XdgCase {
  const char *xdg;  // null: unset
  const char *home; // null: unset
  // Compared as an optional, so a nullopt row fails if an empty path comes back.
  std::optional<fs::path> expected;
};

TEST(XdgFolder, AbsoluteVariableElseHomeElseNone) {
  const XdgCase cases[] = {
      {"/var/state/me", "/home/someone", fs::path("/var/state/me")},
      {"/var/state/me", nullptr, fs::path("/var/state/me")},
      {nullptr, "/home/someone", fs::path("/home/someone/.local/state")},
      // A relative or empty value is ignored, as the XDG base directory rules say.
      {"", "/home/someone", fs::path("/home/someone/.local/state")},
      {"relative/state", "/home/someone", fs::path("/home/someone/.local/state")},
      {"~/state", "/home/someone", fs::path("/home/someone/.local/state")},
      // Without an absolute home there is no default.
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
      {"relative/state", "home/someone", std::nullopt},
  };
  for (const XdgCase &c : cases) {
    // A null char pointer must not be streamed, hence the "(unset)" text.
    EXPECT_EQ(xdg_folder(c.xdg, c.home, ".local/state"), c.expected)
        << "xdg=" << (c.xdg ? c.xdg : "(unset)") << " home=" << (c.home ? c.home : "(unset)");
  }
}

TEST(UserFolders, EachReadsItsOwnVariable) {
  const ScopedVariable home("HOME", "/home/someone");
  // Only this one is absolute, so a cache or config lookup reading it by mistake would return
  // /x/state.
  const ScopedVariable state("XDG_STATE_HOME", "/x/state");
  const ScopedVariable cache("XDG_CACHE_HOME", nullptr);
  const ScopedVariable config("XDG_CONFIG_HOME", "relative");
  EXPECT_EQ(user_state_folder(), fs::path("/x/state"));
  EXPECT_EQ(user_cache_folder(), fs::path("/home/someone/.cache"));
  EXPECT_EQ(user_config_folder(), fs::path("/home/someone/.config"));
}

} // namespace
