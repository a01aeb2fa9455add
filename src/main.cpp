#include "platform/child_heaps.hpp"
#include "platform/memory_reuse.hpp"
#include "shell/application.hpp"

#include <cstring>

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse();
  configure_child_heaps();
  // The only argument is --automation, given by WebKitWebDriver for the end-to-end tests.
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    }
  }
  return run_application(automation);
}
