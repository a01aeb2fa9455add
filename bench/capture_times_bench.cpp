// Capture times of a 10,000-photo shoot through the read_capture_times code path, in the
// chunks of 250 files the page sends: the first opening of the folder (an empty database, every
// file read) and the next one (every time answered from the database). The shoot is hard links
// to the camera fixtures (copies where links cannot be made), several makes and formats.
//   nice -n 19 build/bench/capture_times_bench
#include "commands/metadata/capture_times.hpp"
#include "platform/exiv2_metadata.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kPhotos = 10000;
constexpr std::size_t kChunk = 250;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Nikon NEF and DNG, Canon CR2 and CR3, Sony ARW, Fujifilm RAF, GoPro GPR, LG DNG.
const std::vector<std::string> kFixtures = {
    "preview-only/Nikon_D7100_NEF.NEF",
    "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2",
    "preview-only/Sony_SLT-A55V_ARW.ARW",
    "preview-only/Fujifilm_FinePix-S5Pro_FujiFilm.raf",
    "preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3",
    "Nikon_D500_DSC8695.dng",
    "GoPro_HERO6-Black_GOPR0024.GPR",
    "LG_LG-H815_sample_1mp.dng",
};

class Shoot {
public:
  Shoot() {
    std::string pattern = fs::temp_directory_path() / "velmora_capture_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = pattern;
    fs::create_directory(folder());
    const char *env = std::getenv("VELMORA_FIXTURES_DIR");
    const fs::path fixtures = env != nullptr ? fs::path(env) : fs::path(VELMORA_BENCH_FIXTURES_DIR);
    for (int i = 0; i < kPhotos; ++i) {
      const fs::path source = fixtures / kFixtures[static_cast<std::size_t>(i) % kFixtures.size()];
      const std::string path =
          folder() + "/IMG_" + std::to_string(10000 + i) + source.extension().string();
      std::error_code linked;
      fs::create_hard_link(source, path, linked);
      if (linked) {
        fs::copy_file(source, path);
      }
      struct stat info {};
      ::stat(path.c_str(), &info);
      files_.push_back(CaptureFile{path, static_cast<std::uint64_t>(info.st_size),
                                   info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec});
    }
  }
  Shoot(const Shoot &) = delete;
  Shoot &operator=(const Shoot &) = delete;
  ~Shoot() { fs::remove_all(root_); }

  std::string folder() const { return root_ + "/shoot"; }
  std::string database() const { return root_ + "/sessions.sqlite3"; }
  const std::vector<CaptureFile> &files() const { return files_; }

private:
  std::string root_;
  std::vector<CaptureFile> files_;
};

const Shoot &shoot() {
  static const Shoot made;
  return made;
}

SessionStore open_store(const std::string &path) {
  auto opened = SessionStore::open(path, now_ms());
  if (!std::holds_alternative<SessionStore>(opened)) {
    std::cerr << "cannot open " << path << "\n";
    std::exit(1);
  }
  return std::move(std::get<SessionStore>(opened));
}

void remove_database(const std::string &path) {
  for (const char *suffix : {"", "-wal", "-shm"}) {
    fs::remove(path + suffix);
  }
}

// Every file in chunks, as the page asks; the slowest chunk's time and the counts go to the
// counters.
void read_all(benchmark::State &state, SessionStore &store) {
  const auto &files = shoot().files();
  double slowest_ms = 0;
  std::int64_t read = 0;
  std::int64_t cached = 0;
  std::int64_t timed = 0;
  for (std::size_t at = 0; at < files.size(); at += kChunk) {
    const std::vector<CaptureFile> chunk(
        files.begin() + static_cast<std::ptrdiff_t>(at),
        files.begin() + static_cast<std::ptrdiff_t>(std::min(at + kChunk, files.size())));
    const auto start = std::chrono::steady_clock::now();
    const CaptureTimesResult result = read_capture_times(shoot().folder(), chunk, &store, now_ms());
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    slowest_ms = std::max(slowest_ms, took.count());
    read += result.read;
    cached += result.cached;
    timed += std::count_if(result.times.begin(), result.times.end(),
                           [](const CaptureTime &time) { return time.capture_ms.has_value(); });
  }
  state.counters["slowest_chunk_ms"] = slowest_ms;
  state.counters["read"] = static_cast<double>(read);
  state.counters["cached"] = static_cast<double>(cached);
  state.counters["with_time"] = static_cast<double>(timed);
}

// The first opening: an empty database each time, every file read and kept.
void BM_CaptureTimesFirstOpening(benchmark::State &state) {
  const std::string database = shoot().database();
  for (auto _ : state) {
    state.PauseTiming();
    remove_database(database);
    SessionStore store = open_store(database);
    state.ResumeTiming();
    read_all(state, store);
  }
}

// The next opening: every time answered from the database.
void BM_CaptureTimesNextOpening(benchmark::State &state) {
  const std::string database = shoot().database();
  remove_database(database);
  SessionStore store = open_store(database);
  read_all(state, store);
  for (auto _ : state) {
    read_all(state, store);
  }
}

BENCHMARK(BM_CaptureTimesFirstOpening)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureTimesNextOpening)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  initialize_metadata_library(); // before any thread: Exiv2 reads the CR3 files
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
