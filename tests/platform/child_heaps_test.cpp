/*
 * Checks that configure_child_heaps changes the environment inherited by processes started later,
 * by having a shell print a variable back. ScopedVariable puts both variables into a known state
 * first and restores them when the test ends.
 */
#include "platform/child_heaps.hpp"
#include "platform/process_runner.hpp"
#include "scoped_variable.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

// The name is pasted into the script as it stands, so it must be a plain variable name. An unset
// variable reads back as an empty string.
std::string variable_seen_by_a_child(const std::string &name) {
  auto outcome = run_process({"sh", "-c", "printf %s \"$" + name + "\""});
  EXPECT_TRUE(outcome.succeeded());
  return outcome.stdout_data;
}

TEST(ChildHeaps, ProcessesStartedAfterwardsGetTheHeapSettings) {
  ScopedVariable malloc_choice("Malloc", nullptr);
  ScopedVariable tunables("GLIBC_TUNABLES", nullptr);
  configure_child_heaps();
  EXPECT_EQ(variable_seen_by_a_child("Malloc"), "1");
  // Only the first tunable reaches the web process behind its launcher: the arena limit.
  EXPECT_EQ(variable_seen_by_a_child("GLIBC_TUNABLES"),
            "glibc.malloc.arena_max=1:glibc.malloc.hugetlb=1");
}

TEST(ChildHeaps, SettingsAlreadyMadeAreKept) {
  ScopedVariable malloc_choice("Malloc", "0");
  ScopedVariable tunables("GLIBC_TUNABLES", "glibc.malloc.check=3");
  configure_child_heaps();
  EXPECT_EQ(variable_seen_by_a_child("Malloc"), "0");
  EXPECT_EQ(variable_seen_by_a_child("GLIBC_TUNABLES"), "glibc.malloc.check=3");
}

} // namespace
