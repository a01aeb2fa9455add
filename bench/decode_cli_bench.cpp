// Times one command in a warm process, the way the running app calls it (through the
// dispatcher: argument reading, the command, JSON with base64), for whole-route comparisons
// with other programs:
//
//   decode_cli_bench decode_raw_path FILE [RUNS]
//
// Makes two warm-up calls, then RUNS timed calls (default 20; 0 makes one untimed call), and
// prints one JSON line:
// {"source", "reply_bytes", "median_ms", "record_text_median_ms", "times_ms"}. Exits 1 when a
// call produced no preview.
#include "bridge/dispatcher.hpp"
#include "commands/decode.hpp"
#include "platform/memory_reuse.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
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

} // namespace

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse(); // as the app does
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s decode_raw_path FILE [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc == 4 ? std::max(0, std::atoi(argv[3])) : 20;
  const nlohmann::json args{{"filePath", argv[2]}};
  std::string source;
  std::size_t reply_bytes = 0;
  if (runs == 0) { // one call, untimed (for counting what a single preview reads)
    return call(argv[1], args, source, reply_bytes) ? 0 : 1;
  }
  for (int warm = 0; warm < 2; ++warm) {
    if (!call(argv[1], args, source, reply_bytes)) {
      return 1;
    }
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto started = std::chrono::steady_clock::now();
    if (!call(argv[1], args, source, reply_bytes)) {
      return 1;
    }
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
  }
  // The same call with the record written by to_json_text instead of the JSON value.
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
