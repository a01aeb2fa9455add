// One command call per process, for whole-route timing next to other programs (hyperfine):
//
//   decode_cli_bench decode_raw_path FILE
//
// Prints the reply's source and size; exits 1 when the call produced no preview.
#include "bridge/dispatcher.hpp"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s decode_raw_path FILE\n", argv[0]);
    return 2;
  }
  const Reply reply = run_command(argv[1], nlohmann::json{{"filePath", argv[2]}});
  const auto parsed = nlohmann::json::parse(reply.text, nullptr, false);
  if (!reply.resolved || !parsed.is_object() || parsed["jpeg"].is_null()) {
    std::fprintf(stderr, "%s\n", reply.text.substr(0, 300).c_str());
    return 1;
  }
  std::printf("%s %zu\n", parsed["source"].get<std::string>().c_str(), reply.text.size());
  return 0;
}
