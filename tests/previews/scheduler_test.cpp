#include "codecs/jpeg_scaling.hpp"
#include "platform/image_converter.hpp"
#include "previews/scheduler.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <glib.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void run_on_default_context(PreviewScheduler::Task task) {
  auto owned = std::make_unique<PreviewScheduler::Task>(std::move(task));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<PreviewScheduler::Task *>(data))();
        return G_SOURCE_REMOVE;
      },
      owned.release(),
      [](gpointer data) {
        std::unique_ptr<PreviewScheduler::Task>(static_cast<PreviewScheduler::Task *>(data));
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

// Worker threads as the app gives the scheduler, one per core: tasks run in the order they came,
// and destruction finishes the queued ones, then joins.
class Workers {
public:
  Workers() {
    for (unsigned i = 0; i < std::max(2U, std::thread::hardware_concurrency()); ++i) {
      threads_.emplace_back([this] { work(); });
    }
  }
  Workers(const Workers &) = delete;
  Workers &operator=(const Workers &) = delete;
  ~Workers() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    threads_.clear();
  }

  void run(std::function<void()> task) {
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

private:
  void work() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) {
        return;
      }
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

class PreviewSchedulerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "velmora-scheduler-XXXXXX").string();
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

  // The scheduler on real worker threads in front of a real service, noting the thread the
  // previews were made on.
  PreviewScheduler make_scheduler(std::function<void()> before_fetch = {}) {
    return PreviewScheduler(
        [this](PreviewScheduler::Task task) { workers_.run(std::move(task)); },
        run_on_default_context,
        [this, before_fetch](const std::string &path, PreviewKind kind, unsigned threads) {
          worker_thread_ = std::this_thread::get_id();
          if (before_fetch) {
            before_fetch();
          }
          return service_.get(path, kind, threads);
        });
  }

  fs::path dir_;
  PreviewService service_;
  Workers workers_;
  std::thread::id worker_thread_;
};

PreviewRequest rendition_of(const std::string &path) {
  return PreviewRequest{path, PreviewKind::full, PreviewPriority::rest};
}

TEST_F(PreviewSchedulerTest, ConvertsAPhotoOnceForAllItsRequestsAndKeepsIt) {
  const std::string path = write_tiff("scan.tif", 3000, 2000);
  PreviewScheduler scheduler = make_scheduler();
  // Card, list row, inspector and zoom view ask at once.
  std::vector<PreviewBytes> answers;
  for (int i = 0; i < 4; ++i) {
    scheduler.request(rendition_of(path), [&answers](const PreviewOutcome &outcome) {
      answers.push_back(outcome.picture);
    });
  }
  EXPECT_TRUE(answers.empty()); // nothing is converted on the calling (main) thread
  ASSERT_TRUE(run_until([&] { return answers.size() == 4; }));
  EXPECT_EQ(service_.productions(), 1u);
  EXPECT_NE(worker_thread_, std::this_thread::get_id());
  ASSERT_TRUE(answers[0]);
  EXPECT_TRUE(is_complete_jpeg(answers[0]->bytes));
  EXPECT_EQ(answers[0]->source, PreviewSource::rendition);
  for (const PreviewBytes &answer : answers) {
    EXPECT_EQ(answer, answers[0]);
  }

  // Later requests (a Range request, the zoom view) come from the cache.
  PreviewBytes cached;
  scheduler.request(rendition_of(path),
                    [&cached](const PreviewOutcome &outcome) { cached = outcome.picture; });
  ASSERT_TRUE(run_until([&] { return cached != nullptr; }));
  EXPECT_EQ(cached, answers[0]);
  EXPECT_EQ(service_.productions(), 1u);

  // The file changes: a new rendition is made.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  PreviewBytes fresh;
  scheduler.request(rendition_of(path),
                    [&fresh](const PreviewOutcome &outcome) { fresh = outcome.picture; });
  ASSERT_TRUE(run_until([&] { return fresh != nullptr; }));
  EXPECT_EQ(service_.productions(), 2u);
}

TEST_F(PreviewSchedulerTest, KeepsTheMainLoopRunningWhileItConverts) {
  const std::string path = write_tiff("big.tif", 4000, 3000);
  // The conversion goes on only once the main loop has ticked ten times: were it run on the
  // main loop's thread, the ticks could not happen and it would give up.
  std::atomic<int> ticks = 0;
  std::atomic<bool> saw_ticks = false;
  PreviewScheduler scheduler = make_scheduler([&] {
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
  PreviewBytes jpeg;
  bool answered = false;
  scheduler.request(rendition_of(path), [&](const PreviewOutcome &outcome) {
    jpeg = outcome.picture;
    answered = true;
  });
  const bool finished = run_until([&] { return answered; });
  g_source_remove(timer);
  ASSERT_TRUE(finished);
  EXPECT_TRUE(saw_ticks);
  ASSERT_TRUE(jpeg);
  EXPECT_TRUE(is_complete_jpeg(jpeg->bytes));
}

TEST_F(PreviewSchedulerTest, AnswersAStatusForWhatCannotBeConverted) {
  PreviewScheduler scheduler = make_scheduler();
  const std::string broken = (dir_ / "broken.tif").string();
  std::ofstream(broken) << "II*\0 not a tiff";
  const std::string cases[] = {(dir_ / "missing.tif").string(), dir_.string(),
                               dir_.string() + std::string("/x\0.tif", 7)};
  for (const std::string &path : cases) {
    std::optional<PreviewOutcome> answer;
    scheduler.request(rendition_of(path),
                      [&answer](const PreviewOutcome &outcome) { answer = outcome; });
    ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->picture) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }
  EXPECT_EQ(service_.productions(), 0u); // nothing was tried for them
  for (int i = 0; i < 2; ++i) {
    std::optional<PreviewOutcome> answer;
    scheduler.request(rendition_of(broken),
                      [&answer](const PreviewOutcome &outcome) { answer = outcome; });
    ASSERT_TRUE(run_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->picture);
    EXPECT_EQ(answer->status, 415);
  }
  EXPECT_EQ(service_.productions(), 1u); // the failure is kept for the file's version
}

// With every worker busy, waiting requests run by urgency when one comes free: the photo on
// screen, then the next one, then the rest (newest first); a current or next photo the user
// has moved past counts as the rest. Only the current and next photos decode on every core.
TEST(PreviewSchedulerOrder, RunsTheCurrentPhotoFirstAndDemotesPhotosMovedPast) {
  std::vector<PreviewScheduler::Task> worker_tasks; // the pool, held still
  std::vector<std::string> fetched;
  std::vector<unsigned> cores;
  PreviewScheduler scheduler(
      [&](PreviewScheduler::Task task) { worker_tasks.push_back(std::move(task)); },
      [](PreviewScheduler::Task task) { task(); },
      [&](const std::string &path, PreviewKind, unsigned threads) {
        fetched.push_back(path);
        cores.push_back(threads);
        return PreviewOutcome{nullptr, 404, "test"};
      });
  constexpr unsigned kAll = kAllDecodeCores;
  const auto ask = [&](const char *path, PreviewPriority priority) {
    scheduler.request(PreviewRequest{path, PreviewKind::display, priority},
                      [](const PreviewOutcome &) {});
  };
  const auto run_all = [&] {
    for (auto &task : worker_tasks) {
      task();
    }
    worker_tasks.clear();
  };

  ask("/thumb1", PreviewPriority::rest);
  ask("/thumb2", PreviewPriority::rest);
  ask("/photo1", PreviewPriority::current);
  ask("/photo2", PreviewPriority::next);
  EXPECT_EQ(scheduler.waiting(), 4u);
  run_all();
  EXPECT_EQ(fetched, (std::vector<std::string>{"/photo1", "/photo2", "/thumb2", "/thumb1"}));
  EXPECT_EQ(cores, (std::vector<unsigned>{kAll, kAll, 1, 1}));

  fetched.clear();
  cores.clear();
  ask("/photo1", PreviewPriority::current);
  ask("/photo2", PreviewPriority::next);
  ask("/thumb3", PreviewPriority::rest);
  ask("/photo2", PreviewPriority::current); // the user moved on: photo1 and its next are past
  ask("/photo3", PreviewPriority::next);
  run_all();
  EXPECT_EQ(fetched,
            (std::vector<std::string>{"/photo2", "/photo3", "/thumb3", "/photo2", "/photo1"}));
  EXPECT_EQ(cores, (std::vector<unsigned>{kAll, kAll, 1, 1, 1}));
  EXPECT_EQ(scheduler.waiting(), 0u);
}

// Other work on previews (the bridge's decode commands) waits in the same queue as the
// requests, by the same rules, and decodes on the cores its place allows.
TEST(PreviewSchedulerOrder, QueuesOtherWorkWithTheRequestsAndGivesItItsCores) {
  std::vector<PreviewScheduler::Task> worker_tasks; // the pool, held still
  std::vector<std::pair<std::string, unsigned>> ran;
  PreviewScheduler scheduler(
      [&](PreviewScheduler::Task task) { worker_tasks.push_back(std::move(task)); },
      [](PreviewScheduler::Task task) { task(); },
      [&](const std::string &path, PreviewKind, unsigned threads) {
        ran.emplace_back("request " + path, threads);
        return PreviewOutcome{nullptr, 404, "test"};
      });
  const auto schedule = [&](const char *name, PreviewPriority priority) {
    scheduler.schedule(priority, [&ran, name](unsigned threads) {
      ran.emplace_back(std::string("work ") + name, threads);
    });
  };
  const auto ask = [&](const char *path, PreviewPriority priority) {
    scheduler.request(PreviewRequest{path, PreviewKind::display, priority},
                      [](const PreviewOutcome &) {});
  };
  schedule("/photo1", PreviewPriority::current);
  ask("/photo2", PreviewPriority::next);
  schedule("/thumb1", PreviewPriority::rest);
  ask("/photo2", PreviewPriority::current); // moved on: photo1's work is past
  schedule("/photo3", PreviewPriority::next);
  EXPECT_EQ(scheduler.waiting(), 5u);
  for (auto &task : worker_tasks) {
    task();
  }
  constexpr unsigned kAll = kAllDecodeCores;
  EXPECT_EQ(ran, (std::vector<std::pair<std::string, unsigned>>{{"request /photo2", kAll},
                                                                {"work /photo3", kAll},
                                                                {"work /thumb1", 1},
                                                                {"request /photo2", 1},
                                                                {"work /photo1", 1}}));
  EXPECT_EQ(scheduler.waiting(), 0u);
}

TEST(PreviewPriorityNames, NameTheThreePrioritiesAndNothingElse) {
  EXPECT_EQ(preview_priority_named("current"), PreviewPriority::current);
  EXPECT_EQ(preview_priority_named("next"), PreviewPriority::next);
  EXPECT_EQ(preview_priority_named("rest"), PreviewPriority::rest);
  for (const char *other : {"", "Current", "0", "2", "rest ", "soon"}) {
    EXPECT_EQ(preview_priority_named(other), std::nullopt) << other;
  }
}

} // namespace
