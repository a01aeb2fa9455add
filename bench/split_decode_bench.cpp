// The split decoder (decode_reduced) against TurboJPEG's own scaled decode, on the D7100's
// camera preview (6000 x 4000, 4:2:2, 2.3 MB without restart markers): both make the same YUV
// planes at the same reduced size. Eighths 3 is the display copy (2250 pixels for a 2400
// target), eighths 1 the decoding check of is_complete_jpeg.
//
//   VELMORA_FIXTURES_DIR=$PWD/fixtures/raw build/bench/split_decode_bench \
//       --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//
// VELMORA_FIXTURES_DIR names the fixtures folder (default: fixtures/raw beside bench/, found
// from this file's path, which a build outside the source folder may not resolve).
#include "codecs/jpeg_split_scan_decoder.hpp"
#include "codecs/jpeg_structure.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <turbojpeg.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string &d7100_preview() {
  static const std::string preview = [] {
    const char *env = std::getenv("VELMORA_FIXTURES_DIR");
    const fs::path fixtures = env != nullptr
                                  ? fs::path(env)
                                  : fs::path(__FILE__).parent_path().parent_path() / "fixtures/raw";
    std::ifstream in(fixtures / "preview-only/Nikon_D7100_NEF.NEF", std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto span = find_largest_embedded_jpeg(file);
    return span ? file.substr(span->start, span->size()) : std::string();
  }();
  return preview;
}

// Args: eighths, threads.
void BM_SplitDecode(benchmark::State &state) {
  const std::string &jpeg = d7100_preview();
  const int eighths = static_cast<int>(state.range(0));
  const auto threads = static_cast<unsigned>(state.range(1));
  if (jpeg.empty() || !decode_reduced(jpeg, eighths, threads)) {
    state.SkipWithError("the D7100 preview is missing or the split decoder refuses it");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(decode_reduced(jpeg, eighths, threads));
  }
}

// Args: eighths. The route the display copy takes without the split decoder.
void BM_TurboJpegScaledDecode(benchmark::State &state) {
  const std::string &jpeg = d7100_preview();
  const int eighths = static_cast<int>(state.range(0));
  tjhandle decoder = tjInitDecompress();
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  const auto *bytes = reinterpret_cast<const unsigned char *>(jpeg.data());
  if (jpeg.empty() || decoder == nullptr ||
      tjDecompressHeader3(decoder, bytes, jpeg.size(), &width, &height, &subsampling,
                          &colorspace) != 0) {
    state.SkipWithError("the D7100 preview is missing or does not read");
    tjDestroy(decoder);
    return;
  }
  const int out_width = (width * eighths + 7) / 8;
  const int out_height = (height * eighths + 7) / 8;
  std::vector<unsigned char> planes(tjBufSizeYUV2(out_width, 1, out_height, subsampling));
  for (auto _ : state) {
    const int status =
        tjDecompressToYUV2(decoder, bytes, jpeg.size(), planes.data(), out_width, 1, out_height, 0);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(planes.data());
  }
  tjDestroy(decoder);
}

} // namespace

// Real time: the split decoder's work runs on threads of its own.
BENCHMARK(BM_SplitDecode)
    ->ArgsProduct({{3, 1}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_TurboJpegScaledDecode)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
