#include "bridge/operations.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ProgressThrottle, LetsTheFirstAndLastThroughAndOthersOncePerInterval) {
  struct Report {
    ProgressThrottle::Clock::duration at;
    std::uint64_t done;
    bool admitted;
  };
  const std::vector<Report> reports = {
      {0ms, 0, true},    // the first
      {30ms, 1, false},  // too soon
      {99ms, 2, false},  // still too soon
      {100ms, 3, true},  // an interval after the last one let through
      {150ms, 4, false}, // too soon again
      {160ms, 10, true}, // every file done: always
      {170ms, 10, true}, // and again (the page may hear the end twice, never miss it)
      {400ms, 5, true},
  };
  ProgressThrottle throttle(100ms);
  const ProgressThrottle::Clock::time_point start{};
  for (const Report &report : reports) {
    EXPECT_EQ(throttle.admit(OperationProgress{report.done, 10, 0, 0}, start + report.at),
              report.admitted)
        << "at " << std::chrono::duration_cast<std::chrono::milliseconds>(report.at).count()
        << " ms";
  }
}

TEST(ProgressEvent, WritesTheRecordWithTheNameAsJsonText) {
  EXPECT_EQ(progress_event_json("keeps \"2\" \xFF", OperationProgress{37, 412, 1200, 9800}),
            R"({"operation":"keeps \"2\" )"
            "\xEF\xBF\xBD"
            R"(","done":37,"total":412,"bytesDone":1200,"bytesTotal":9800})");
}

} // namespace
