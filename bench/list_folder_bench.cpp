// Lists a shoot-sized folder: 10,000 files (RAW files, JPEGs and sidecars) in one folder.
#include "commands/folders/folders.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Times list_folder on folders of 1,000 and 10,000 four-byte files, next to a plain readdir walk
// of the same folders as a reference. Both benchmarks get their folder from shoot_folder, which
// creates the files in the temporary directory on first use, and they only read it. The folders
// are static, so their destructors delete the trees at normal process exit.
class ShootFolder {
public:
  explicit ShootFolder(int file_count) {
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and path_
    // is set only afterwards.
    std::string pattern = std::filesystem::temp_directory_path() / "velmora_bench_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
    const char *extensions[] = {".ARW", ".JPG", ".xmp", ".CR3", ".NEF"};
    for (int i = 0; i < file_count; ++i) {
      // The index picks the extension in turn: i = 7 gives 7 % 5 = 2, so IMG_7.xmp.
      const std::string name = path_ + "/IMG_" + std::to_string(i) + extensions[i % 5];
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || write(fd, "data", 4) != 4) {
        std::perror("create");
        std::exit(1);
      }
      close(fd);
    }
  }
  ShootFolder(const ShootFolder &) = delete;
  ShootFolder &operator=(const ShootFolder &) = delete;
  ~ShootFolder() { std::filesystem::remove_all(path_); }
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// Made once per size: the benchmark function runs several times while it settles.
const ShootFolder &shoot_folder(int file_count) {
  // The first call builds both folders whichever size it asks for, so it must stay outside the
  // timed loop.
  static const ShootFolder small(1000);
  static const ShootFolder large(10000);
  return file_count == 1000 ? small : large;
}

void BM_ListFolder(benchmark::State &state) {
  const ShootFolder &folder = shoot_folder(static_cast<int>(state.range(0)));
  std::size_t listed = 0;
  for (auto _ : state) {
    const ListFolderResult result = list_folder(folder.path());
    listed = result.files.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["listed"] = static_cast<double>(listed);
  // Multiplied by the iterations and divided by the elapsed time: 10,000 entries at 5 ms each pass
  // reads as 2,000,000 per second.
  state.counters["entries/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

// Baseline: the bare walk with one metadata query per entry, no names kept.
void BM_ReaddirFstatatBaseline(benchmark::State &state) {
  const ShootFolder &folder = shoot_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DIR *dir = opendir(folder.path().c_str());
    std::uint64_t total = 0;
    while (const dirent *entry = readdir(dir)) {
      struct stat info {};
      // Resolving names against the open directory avoids building full paths; "." and ".." are
      // counted too.
      if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        total += static_cast<std::uint64_t>(info.st_size);
      }
    }
    closedir(dir);
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_ReaddirFstatatBaseline)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ListFolder)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
