#include "app/rendition_service.hpp"
#include "bridge/worker_pool.hpp"
#include "platform/image_converter.hpp"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void run_on_default_context(RenditionService::Task task) {
  auto owned = std::make_unique<RenditionService::Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<RenditionService::Task *>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      [](gpointer data) {
        std::unique_ptr<RenditionService::Task>(static_cast<RenditionService::Task *>(data));
      });
}

// Runs the default main loop until `ready` holds; false when it did not within 60 s.
bool run_until(const std::function<bool()> &ready) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(1ms);
    }
  }
  return true;
}

class RenditionServiceTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-rendition-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A width x height grey TIFF on disk.
  std::string write_tiff(const std::string &name, int width, int height) {
    EXPECT_EQ(VIPS_INIT("velmora-tests"), 0);
    VipsImage *image = nullptr;
    EXPECT_EQ(vips_black(&image, width, height, "bands", 3, nullptr), 0);
    const std::string path = (dir_ / name).string();
    EXPECT_EQ(vips_tiffsave(image, path.c_str(), nullptr), 0) << vips_error_buffer();
    g_object_unref(image);
    return path;
  }

  // The service, converting with the real converter on a real worker pool, counting calls
  // and noting the thread they ran on.
  RenditionService make_service(std::function<void()> before_convert = {}) {
    return RenditionService([this](RenditionService::Task task) { workers_.run(std::move(task)); },
                            run_on_default_context,
                            [this, before_convert](const std::string &path) {
                              ++calls_;
                              worker_thread_ = std::this_thread::get_id();
                              if (before_convert) {
                                before_convert();
                              }
                              return jpeg_rendition_of_file(path);
                            });
  }

  fs::path dir_;
  WorkerPool workers_;
  std::atomic<int> calls_ = 0;
  std::thread::id worker_thread_;
};

TEST_F(RenditionServiceTest, ConvertsAPhotoOnceForAllItsRequestsAndKeepsIt) {
  const std::string path = write_tiff("scan.tif", 3000, 2000);
  RenditionService service = make_service();
  // Card, list row, inspector and zoom view ask at once.
  std::vector<RenditionBytes> answers;
  for (int i = 0; i < 4; ++i) {
    service.request(path, [&answers](RenditionBytes jpeg) { answers.push_back(jpeg); });
  }
  EXPECT_TRUE(answers.empty()); // nothing is converted on the calling (main) thread
  ASSERT_TRUE(run_until([&] { return answers.size() == 4; }));
  EXPECT_EQ(calls_, 1);
  EXPECT_NE(worker_thread_, std::this_thread::get_id());
  ASSERT_TRUE(answers[0]);
  EXPECT_TRUE(is_complete_jpeg(*answers[0]));
  for (const RenditionBytes &answer : answers) {
    EXPECT_EQ(answer, answers[0]);
  }

  // Later requests (a Range request, the zoom view) come straight from the cache.
  RenditionBytes cached;
  service.request(path, [&cached](RenditionBytes jpeg) { cached = jpeg; });
  EXPECT_EQ(cached, answers[0]);
  EXPECT_EQ(service.conversions(), 1u);

  // The file changes: a new rendition is made.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  RenditionBytes fresh;
  service.request(path, [&fresh](RenditionBytes jpeg) { fresh = jpeg; });
  ASSERT_TRUE(run_until([&] { return fresh != nullptr; }));
  EXPECT_EQ(calls_, 2);
}

TEST_F(RenditionServiceTest, KeepsTheMainLoopRunningWhileItConverts) {
  const std::string path = write_tiff("big.tif", 4000, 3000);
  // The conversion goes on only once the main loop has ticked ten times: were it run on the
  // main loop's thread, the ticks could not happen and it would give up.
  std::atomic<int> ticks = 0;
  std::atomic<bool> saw_ticks = false;
  RenditionService service = make_service([&] {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ticks < 10 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    saw_ticks = ticks >= 10;
  });
  const guint timer = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        ++*static_cast<std::atomic<int> *>(data);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  RenditionBytes jpeg;
  bool answered = false;
  service.request(path, [&](RenditionBytes bytes) {
    jpeg = bytes;
    answered = true;
  });
  const bool finished = run_until([&] { return answered; });
  g_source_remove(timer);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(saw_ticks);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(is_complete_jpeg(*jpeg));
}

TEST_F(RenditionServiceTest, AnswersNullForWhatCannotBeConverted) {
  RenditionService service = make_service();
  const std::string broken = (dir_ / "broken.tif").string();
  std::ofstream(broken) << "II*\0 not a tiff";
  const std::string cases[] = {(dir_ / "missing.tif").string(), dir_.string(),
                               dir_.string() + std::string("/x\0.tif", 7)};
  for (const std::string &path : cases) {
    bool answered = false;
    service.request(path, [&answered](RenditionBytes jpeg) { answered = jpeg == nullptr; });
    EXPECT_TRUE(answered) << path; // at once, without a conversion
  }
  EXPECT_EQ(service.conversions(), 0u);
  for (int i = 0; i < 2; ++i) {
    std::optional<RenditionBytes> answer;
    service.request(broken, [&answer](RenditionBytes jpeg) { answer = jpeg; });
    ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
  }
  EXPECT_EQ(service.conversions(), 2u); // a failure is not kept
}

} // namespace
