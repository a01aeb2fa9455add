/*
 * Checks that io_error_text joins the system's English message for an errno value with the number
 * itself, as Linux words and numbers them.
 */
#include "platform/io_error.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

TEST(IoErrorText, SystemTextThenOsErrorNumber) {
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(io_error_text(ENOTDIR), "Not a directory (os error 20)");
  EXPECT_EQ(io_error_text(EISDIR), "Is a directory (os error 21)");
  EXPECT_EQ(io_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(io_error_text(EEXIST), "File exists (os error 17)");
}

} // namespace
