// How async commands share the worker threads, measured through the dispatcher as the window
// drives it (replies come back through a main-loop queue drained here):
//
//   dispatch_queue_bench latency FILE [DECODES]
//     sends DECODES (default 3) decode_raw_bytes calls of FILE, then one trash_files call (of a
//     path that does not exist), and prints how long each took to answer, in ms.
//   dispatch_queue_bench flood FILE [DECODES]
//     sends DECODES (default 200) decode_raw_bytes calls of FILE at once and prints how many
//     were refused at once and the process's peak resident memory, in MiB.
#include "bridge/dispatcher.hpp"
#include "text/base64.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class QueueHost : public BridgeHost {
public:
  void post_to_main(std::function<void()> task) override {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void choose_folder(std::function<void(std::optional<std::string>)> done) override {
    done(std::nullopt);
  }
  void send_event(std::string_view, std::string) override {}
  void run_pending() {
    std::deque<std::function<void()>> tasks;
    {
      const std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto &task : tasks) {
      task();
    }
    if (tasks.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// The preview queue as the window has it: one worker per core, answers through the host.
struct PreviewQueue {
  explicit PreviewQueue(QueueHost &host)
      : scheduler([this](PreviewScheduler::Task task) { workers.run(std::move(task)); },
                  [&host](PreviewScheduler::Task task) { host.post_to_main(std::move(task)); },
                  [](const std::string &path, PreviewKind kind, unsigned threads) {
                    return shared_preview_service().get(path, kind, threads);
                  }) {}
  WorkerPool workers;
  PreviewScheduler scheduler;
};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peak_rss_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) {
      return std::strtol(line.c_str() + 6, nullptr, 10) / 1024;
    }
  }
  return -1;
}

std::string file_base64(const char *path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return base64_encode(bytes);
}

nlohmann::json decode_args(const char *path, const std::string &data) {
  const char *slash = std::strrchr(path, '/');
  return nlohmann::json{{"filename", slash != nullptr ? slash + 1 : path}, {"data", data}};
}

int latency(const char *path, int decodes) {
  QueueHost host;
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, CommandContext{}, previews.scheduler);
  const std::string data = file_base64(path);
  const auto start = Clock::now();
  int answered = 0;
  std::string times;
  for (int i = 0; i < decodes; ++i) {
    dispatcher.dispatch("decode_raw_bytes", decode_args(path, data), [&, i](const Reply &) {
      ++answered;
      times += " decode" + std::to_string(i + 1) + "=" + std::to_string(ms_since(start));
    });
  }
  const auto trash_sent = Clock::now();
  dispatcher.dispatch("trash_files", nlohmann::json{{"files", {"/nowhere/velmora-bench.jpg"}}},
                      [&](const Reply &) {
                        ++answered;
                        times += " trash_files=" + std::to_string(ms_since(start)) + " (" +
                                 std::to_string(ms_since(trash_sent)) + " after it was sent)";
                      });
  while (answered < decodes + 1) {
    host.run_pending();
  }
  std::printf("answered after (ms):%s\n", times.c_str());
  return 0;
}

int flood(const char *path, int decodes) {
  QueueHost host;
  PreviewQueue previews(host);
  Dispatcher dispatcher(host, CommandContext{}, previews.scheduler);
  const std::string data = file_base64(path);
  int answered = 0;
  int refused_at_once = 0;
  for (int i = 0; i < decodes; ++i) {
    const int before = answered;
    dispatcher.dispatch("decode_raw_bytes", decode_args(path, data),
                        [&answered](const Reply &) { ++answered; });
    refused_at_once += answered - before;
  }
  const long peak_after_sending = peak_rss_mib();
  while (answered < decodes) {
    host.run_pending();
  }
  std::printf("%d calls of %zu bytes of base64: %d refused at once, peak RSS %ld MiB after "
              "sending, %ld MiB in all\n",
              decodes, data.size(), refused_at_once, peak_after_sending, peak_rss_mib());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s latency|flood FILE [DECODES]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "latency") {
    return latency(argv[2], argc > 3 ? std::atoi(argv[3]) : 3);
  }
  if (mode == "flood") {
    return flood(argv[2], argc > 3 ? std::atoi(argv[3]) : 200);
  }
  std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
  return 2;
}
