#include "platform/child_heaps.hpp"
#include "platform/memory_reuse.hpp"
#include "shell/application.hpp"

int main(int argc, char **argv) {
  keep_large_buffers_for_reuse();
  configure_child_heaps();
  return run_application(argc, argv);
}
