/*
 * Checks read_orientation on real camera files, a table of fixture paths against the expected
 * answer, and then on a path that does not exist. The answer has three parts, known, orientation
 * and error, and the test checks how they combine.
 */
#include "commands/metadata/orientation.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = VELMORA_FIXTURES_DIR;

// The skip returns from the function it stands in, so this has to be used directly in a test body
// and before the first use of a fixture.
#define REQUIRE_FIXTURES()                                                                         \
  if (!fs::exists(kFixtures))                                                                      \
  GTEST_SKIP() << "no fixtures at " << kFixtures

} // namespace

// Not known without an error means the file is of a kind left to the caller, as with CR3 and RAF
// here. A file that cannot be opened is also not known, but carries an error.
TEST(ReadOrientation, ReadsCameraFilesAndLeavesOtherKindsToTheCaller) {
  REQUIRE_FIXTURES();
  struct Case {
    const char *file;
    bool known;
    std::optional<int> orientation;
  };
  // Values as exiftool reads IFD0:Orientation.
  const std::vector<Case> cases = {
      {"preview-only/Nikon_D7100_NEF.NEF", true, 1},
      {"preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", true, 1},
      {"preview-only/Sony_SLT-A55V_ARW.ARW", true, 1},
      {"Nikon_D500_DSC8695.dng", true, 1},
      {"GoPro_HERO6-Black_GOPR0024.GPR", true, 2},
      {"preview-only/Canon_EOS-R6_canon-r6.cr3", false, std::nullopt},
      {"preview-only/Fujifilm_FinePix-S5Pro_FujiFilm.raf", false, std::nullopt},
  };
  for (const Case &c : cases) {
    const OrientationResult result = read_orientation((kFixtures / c.file).string());
    EXPECT_FALSE(result.error.has_value()) << c.file;
    EXPECT_EQ(result.known, c.known) << c.file;
    EXPECT_EQ(result.orientation, c.orientation) << c.file;
  }
  const OrientationResult missing = read_orientation((kFixtures / "no such file.nef").string());
  EXPECT_FALSE(missing.known);
  EXPECT_TRUE(missing.error.has_value());
  // An absent orientation appears in the JSON as null.
  EXPECT_EQ(to_json(missing)["orientation"], nullptr);
}
