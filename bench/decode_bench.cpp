// The preview routes, called the way the page calls them: through the command dispatcher
// (argument reading, the command, JSON with base64), without a window.
//
//   decode_bench [--benchmark_repetitions=10 --benchmark_report_aggregates_only=true]
//
// VELMORA_BENCH_CORPUS names the corpus folder (built on first use); VELMORA_FIXTURES_DIR the
// fixtures it is built from.
#include "bridge/dispatcher.hpp"
#include "commands/folders/paths.hpp"
#include "decode_corpus.hpp"
#include "platform/memory_reuse.hpp"
#include "platform/process_runner.hpp"
#include "platform/raw_preview_files.hpp"
#include "previews/service.hpp"
#include "text/base64.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vips/vips.h>

namespace {

namespace fs = std::filesystem;

fs::path fixtures_dir() {
  const char *env = std::getenv("VELMORA_FIXTURES_DIR");
  // Default: the repository's fixtures/raw.
  return env != nullptr ? fs::path(env)
                        : fs::path(__FILE__).parent_path().parent_path() / "fixtures/raw";
}

const fs::path &corpus_dir() {
  static const fs::path dir = [] {
    const char *env = std::getenv("VELMORA_BENCH_CORPUS");
    fs::path path =
        env != nullptr ? fs::path(env) : fs::temp_directory_path() / "velmora_bench_corpus";
    bench_corpus::build(fixtures_dir(), path);
    return path;
  }();
  return dir;
}

// A 3 MB photo-like JPEG for the direct route.
const fs::path &direct_jpeg() {
  static const fs::path path = [] {
    fs::path file = corpus_dir() / "direct-3MB.jpg";
    if (!fs::exists(file)) {
      VIPS_INIT("decode_bench");
      VipsImage *noise = nullptr;
      VipsImage *bytes = nullptr;
      vips_gaussnoise(&noise, 2200, 1500, "sigma", 40.0, nullptr);
      VipsImage *bands[3] = {noise, noise, noise};
      VipsImage *rgb = nullptr;
      vips_bandjoin(bands, &rgb, 3, nullptr);
      vips_cast_uchar(rgb, &bytes, nullptr);
      vips_jpegsave(bytes, file.c_str(), "Q", 92, nullptr);
      g_object_unref(noise);
      g_object_unref(rgb);
      g_object_unref(bytes);
    }
    return file;
  }();
  return path;
}

void run_decode(benchmark::State &state, const fs::path &file) {
  const nlohmann::json args = {{"filePath", file.string()}};
  std::size_t reply_size = 0;
  for (auto _ : state) {
    state.PauseTiming();
    shared_preview_service().clear_caches(); // the route, not the cache
    state.ResumeTiming();
    Reply reply = run_command("decode_raw_path", args, CommandContext{});
    if (!reply.resolved || reply.text.find("\"jpeg\":null") != std::string::npos) {
      state.SkipWithError(reply.text.substr(0, 300).c_str());
      return;
    }
    reply_size = reply.text.size();
    benchmark::DoNotOptimize(reply.text.data());
  }
  state.counters["reply_bytes"] = static_cast<double>(reply_size);
}

void BM_DecodeRawPath(benchmark::State &state, const char *name) {
  run_decode(state, corpus_dir() / name);
}
BENCHMARK_CAPTURE(BM_DecodeRawPath, nef_28MB_thumbnail, "D7100.NEF")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeRawPath, arw_18MB_thumbnail, "A55V.ARW")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeRawPath, cr2_25MB_thumbnail, "1DsMk3.CR2")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeRawPath, cr3_22MB_embedded, "R6.CR3")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_DecodeRawPath, dng_full_decode, "KissX4.dng")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// dcraw's own time for the full decode (as the route runs it), the reference for the
// conversion's share.
void BM_DcrawFullDecodeAlone(benchmark::State &state) {
  const std::string dng = (corpus_dir() / "KissX4.dng").string();
  for (auto _ : state) {
    auto outcome = run_process({"dcraw", "-T", "-w", "-c", "-t", "0", "-q", "2", dng});
    benchmark::DoNotOptimize(outcome.stdout_data.data());
  }
}
BENCHMARK(BM_DcrawFullDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The conversion's share, measured in turns so that both sides see the same machine load:
// each iteration times dcraw alone, then the whole route; `conversion_adds_percent` is the
// route's total over dcraw's total, minus one.
void BM_FullDecodeConversionShare(benchmark::State &state) {
  using Clock = std::chrono::steady_clock;
  const std::string dng = (corpus_dir() / "KissX4.dng").string();
  const nlohmann::json args = {{"filePath", dng}};
  Clock::duration dcraw_total{};
  Clock::duration route_total{};
  for (auto _ : state) {
    const auto start = Clock::now();
    auto outcome = run_process({"dcraw", "-T", "-w", "-c", "-t", "0", "-q", "2", dng});
    benchmark::DoNotOptimize(outcome.stdout_data.data());
    shared_preview_service().clear_caches(); // the route, not the cache
    const auto middle = Clock::now();
    Reply reply = run_command("decode_raw_path", args, CommandContext{});
    benchmark::DoNotOptimize(reply.text.data());
    dcraw_total += middle - start;
    route_total += Clock::now() - middle;
  }
  state.counters["conversion_adds_percent"] =
      100.0 * (static_cast<double>(route_total.count()) / dcraw_total.count() - 1.0);
}
BENCHMARK(BM_FullDecodeConversionShare)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(8);

void BM_DirectRoute3MBJpeg(benchmark::State &state) {
  run_decode(state, direct_jpeg());
}
BENCHMARK(BM_DirectRoute3MBJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbeddedScan(benchmark::State &state) {
  const std::string bytes = bench_corpus::read_all(corpus_dir() / "D7100.NEF");
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_largest_embedded_jpeg(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EmbeddedScan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmbeddedScanStartMarkersOnly(benchmark::State &state) {
  std::string bytes;
  while (bytes.size() + 3 <= 50'000'000) {
    bytes += "\xFF\xD8\xFF";
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_largest_embedded_jpeg(bytes));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_EmbeddedScanStartMarkersOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Base64(benchmark::State &state) {
  const std::string bytes = bench_corpus::read_all(corpus_dir() / "D7100.NEF").substr(0, 3'000'000);
  for (auto _ : state) {
    const std::string text = base64_encode(bytes);
    benchmark::DoNotOptimize(base64_decode(text));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64)->Unit(benchmark::kMillisecond)->UseRealTime();

// The EXIF panel's head read, 1 MiB of a RAW file, as the window's thread answers it; and the
// same record serialized through a JSON value, the way other replies are, for comparison.
void BM_ReadFileSliceReply(benchmark::State &state) {
  const nlohmann::json args = {{"filePath", (corpus_dir() / "D7100.NEF").string()},
                               {"byteLength", kMaxSliceLength}};
  for (auto _ : state) {
    Reply reply = run_command("read_file_slice", args, CommandContext{});
    benchmark::DoNotOptimize(reply.text.data());
  }
}
BENCHMARK(BM_ReadFileSliceReply)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadFileSliceReplyThroughJsonValue(benchmark::State &state) {
  for (auto _ : state) {
    const ReadSliceResult result =
        read_file_slice((corpus_dir() / "D7100.NEF").string(), kMaxSliceLength);
    std::string text = to_json(result).dump();
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_ReadFileSliceReplyThroughJsonValue)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse(); // as the app does
  bench_corpus::use_private_preview_cache();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
