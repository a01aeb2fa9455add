#include "app/identity.hpp"

#include <gtest/gtest.h>

namespace {

TEST(AppVersion, IsOneZeroZero) {
  EXPECT_EQ(kAppVersion, "1.0.0");
}

} // namespace
