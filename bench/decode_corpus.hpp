#pragma once

// Camera-sized RAW files for the decode benchmarks: each preview-only fixture followed by
// filler (pseudo-random bytes, like sensor data) up to its camera's file size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench_corpus {

namespace fs = std::filesystem;

// The decode commands keep what they make in the preview service's caches; a benchmark of a
// route empties them before each call. So that this never touches the user's own cache, the
// process's cache folder is a private one, set before the service is first used.
inline void use_private_preview_cache() {
  static const bool set = [] {
    const fs::path folder =
        fs::temp_directory_path() / ("velmora_bench_cache_" + std::to_string(::getpid()));
    ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
    return true;
  }();
  (void)set;
}

struct Item {
  std::string name;    // corpus file name
  std::string fixture; // path under the fixtures folder
  std::uintmax_t size; // camera file size
};

inline const std::vector<Item> &items() {
  static const std::vector<Item> list = {
      {"D7100.NEF", "preview-only/Nikon_D7100_NEF.NEF", 28'000'000},
      {"A55V.ARW", "preview-only/Sony_SLT-A55V_ARW.ARW", 18'000'000},
      {"1DsMk3.CR2", "preview-only/Canon_EOS-1Ds-Mark-III_CR2.CR2", 25'000'000},
      {"R6.CR3", "preview-only/Canon_EOS-R6_Canon-R6-pruned.CR3", 22'000'000},
  };
  return list;
}

inline std::string read_all(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Writes the corpus into `dir` (kept between runs when already complete).
inline void build(const fs::path &fixtures, const fs::path &dir) {
  fs::create_directories(dir);
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (const auto &item : items()) {
    const fs::path target = dir / item.name;
    if (fs::exists(target) && fs::file_size(target) == item.size) {
      continue;
    }
    std::string bytes = read_all(fixtures / item.fixture);
    if (bytes.empty()) {
      std::fprintf(stderr, "fixture missing: %s\n", (fixtures / item.fixture).c_str());
      std::exit(1);
    }
    bytes.reserve(item.size);
    while (bytes.size() < item.size) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      bytes.push_back(static_cast<char>(state >> 24));
    }
    std::ofstream(target, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path dng = dir / "KissX4.dng";
  if (!fs::exists(dng)) {
    fs::copy_file(fixtures / "Canon_EOS-Kiss-X4_colorchart.dng", dng);
  }
}

} // namespace bench_corpus
