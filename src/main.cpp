#include "platform/child_heaps.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/memory_reuse.hpp"
#include "shell/application.hpp"

#include <cstring>

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse();
  configure_child_heaps();
  // Before any thread exists: Exiv2's XMP toolkit is set up once, here.
  initialize_metadata_library();
  // The only argument is --automation, given by WebKitWebDriver for the end-to-end tests.
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    }
  }
  return run_application(automation);
}
