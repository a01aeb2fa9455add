#include "platform/child_heaps.hpp"

#include <cstdlib>

void configure_child_heaps() {
  constexpr int kKeepExisting = 0;
  setenv("Malloc", "1", kKeepExisting);
  // The web process sits two programs down (behind its sandbox launcher), and glibc passes
  // only the first tunable on to a grandchild, so the one it needs comes first.
  setenv("GLIBC_TUNABLES", "glibc.malloc.arena_max=1:glibc.malloc.hugetlb=1", kKeepExisting);
}
