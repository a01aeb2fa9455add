#include "platform/child_heaps.hpp"
#include "platform/exiv2_metadata.hpp"
#include "platform/image_converter.hpp"
#include "platform/memory_reuse.hpp"
#include "shell/application.hpp"

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse();
  configure_child_heaps();
  // Before any thread exists: Exiv2's XMP toolkit is set up once, here.
  initialize_metadata_library();
  prepare_image_converter_environment();
  return run_application(argc, argv);
}
