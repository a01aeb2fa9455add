// Times one command in a warm process, the way the running app calls it (through the
// dispatcher: argument reading, the command, JSON with base64), for whole-route comparisons
// with other programs:
//
//   decode_cli_bench decode_raw_path FILE [RUNS]
//   decode_cli_bench preview FILE [RUNS]
//
// Makes two warm-up calls, then RUNS timed calls (default 20; 0 makes one untimed call), and
// prints one JSON line:
// {"source", "reply_bytes", "median_ms", "record_text_median_ms", "times_ms"}. Exits 1 when a
// call produced no preview.
//
// The `preview` mode times the preview service the preview:// scheme calls, with nothing kept
// between runs (a fresh service each time): the display copy, the card copy and the full
// preview made from the file, and the display copy read back from the disk cache; and, as the
// floor under any copy made from the full preview, that preview's check alone (a decode at an
// eighth of its size, which still reads all of its entropy-coded data). It prints
// {"source", "display_bytes", "display_ms", "card_ms", "full_ms", "disk_ms", "floor_ms",
// "route"} (medians).
#include "bridge/dispatcher.hpp"
#include "commands/previews/decode.hpp"
#include "decode_corpus.hpp"
#include "platform/memory_reuse.hpp"
#include "previews/extensions.hpp"
#include "previews/service.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// One call; the reply is checked without parsing it (the page parses it, not the backend).
bool call(const char *command, const nlohmann::json &args, std::string &source,
          std::size_t &reply_bytes) {
  const Reply reply = run_command(command, args, CommandContext{});
  reply_bytes = reply.text.size();
  const auto at = reply.text.find("\"source\":\"");
  if (!reply.resolved || reply.text.find("\"jpeg\":null") != std::string::npos ||
      at == std::string::npos) {
    std::fprintf(stderr, "%s\n", reply.text.substr(0, 300).c_str());
    return false;
  }
  const auto begin = at + 10;
  source = reply.text.substr(begin, reply.text.find('"', begin) - begin);
  return true;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
}

template <typename Call> double time_ms(Call &&call) {
  const auto started = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
      .count();
}

int time_preview(const std::string &path, int runs) {
  const std::filesystem::path disk = std::filesystem::temp_directory_path() /
                                     ("velmora_bench_previews_" + std::to_string(::getpid()));
  PreviewSettings cached;
  cached.disk_folder = disk;
  std::vector<double> display;
  std::vector<double> card;
  std::vector<double> full;
  std::vector<double> from_disk;
  std::vector<double> floor;
  std::string source;
  std::size_t display_bytes = 0;
  bool ok = true;
  for (int run = -2; run < std::max(runs, 1); ++run) { // two warm-up runs
    {
      PreviewService service; // no disk cache: made from the file
      const double ms = time_ms([&] {
        const auto outcome = service.get(path, PreviewKind::display);
        ok = ok && outcome.picture;
        if (outcome.picture) {
          source = preview_source_name(outcome.picture->source);
          display_bytes = outcome.picture->bytes.size();
        }
      });
      if (run >= 0) {
        display.push_back(ms);
      }
    }
    {
      PreviewService service;
      const double ms =
          time_ms([&] { ok = ok && service.get(path, PreviewKind::card).picture != nullptr; });
      if (run >= 0) {
        card.push_back(ms);
      }
    }
    {
      PreviewService service;
      std::shared_ptr<const PreviewPicture> picture;
      const double ms = time_ms([&] { picture = service.get(path, PreviewKind::full).picture; });
      ok = ok && picture != nullptr;
      if (run >= 0) {
        full.push_back(ms);
      }
      if (picture) {
        const double check_ms = time_ms([&] { ok = ok && is_complete_jpeg(picture->bytes); });
        if (run >= 0) {
          floor.push_back(check_ms);
        }
      }
    }
    {
      PreviewService service(cached);
      if (run == -2) {
        service.get(path, PreviewKind::display); // fills the disk cache
      }
      const double ms =
          time_ms([&] { ok = ok && service.get(path, PreviewKind::display).picture != nullptr; });
      if (run >= 0) {
        from_disk.push_back(ms);
      }
    }
  }
  PreviewService(cached).clear_caches();
  std::error_code ignored;
  std::filesystem::remove(disk, ignored);
  if (!ok) {
    std::fprintf(stderr, "no preview for %s\n", path.c_str());
    return 1;
  }
  const std::string ext = lowered_extension(path);
  const nlohmann::json line{{"source", source},
                            {"route", std::string(route_name(preview_route_for_extension(ext)))},
                            {"display_bytes", display_bytes},
                            {"display_ms", median_of(display)},
                            {"card_ms", median_of(card)},
                            {"full_ms", median_of(full)},
                            {"disk_ms", median_of(from_disk)},
                            {"floor_ms", median_of(floor)}};
  std::printf("%s\n", line.dump().c_str());
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse(); // as the app does
  bench_corpus::use_private_preview_cache();
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s decode_raw_path FILE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc == 4 ? std::max(0, std::atoi(argv[3])) : 20;
  if (std::string_view(argv[1]) == "preview") {
    return time_preview(argv[2], runs);
  }
  const nlohmann::json args{{"filePath", argv[2]}};
  std::string source;
  std::size_t reply_bytes = 0;
  if (runs == 0) { // one call, untimed (for counting what a single preview reads)
    return call(argv[1], args, source, reply_bytes) ? 0 : 1;
  }
  for (int warm = 0; warm < 2; ++warm) {
    shared_preview_service().clear_caches();
    if (!call(argv[1], args, source, reply_bytes)) {
      return 1;
    }
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    shared_preview_service().clear_caches(); // each call makes its preview, untimed
    const auto started = std::chrono::steady_clock::now();
    if (!call(argv[1], args, source, reply_bytes)) {
      return 1;
    }
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  // The former route for comparison: the dcraw pipeline alone (no preview service), its record
  // written by to_json_text.
  std::vector<double> text_times;
  for (int run = 0; run < runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    const std::string text = to_json_text(decode_raw_path(argv[2]));
    text_times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    if (text.find("\"jpeg\":null") != std::string::npos) {
      return 1;
    }
  }
  const double median = median_of(times);
  const double text_median = median_of(text_times);
  const nlohmann::json line{{"source", source},
                            {"reply_bytes", reply_bytes},
                            {"median_ms", median},
                            {"record_text_median_ms", text_median},
                            {"times_ms", times}};
  std::printf("%s\n", line.dump().c_str());
  return 0;
}
