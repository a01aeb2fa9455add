#include "platform/memory_reuse.hpp"

#include <cstdlib> // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keep_large_buffers_for_reuse() {
#if defined(__GLIBC__)
  // Buffers up to 32 MiB come from the heap instead of their own mapping (a developed
  // 60 MB TIFF still gets one), and up to 128 MiB of freed memory stays for reuse.
  constexpr int kHeapBufferLimit = 32 * 1024 * 1024;
  constexpr int kKeptFreeMemory = 128 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kHeapBufferLimit);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
#endif
}
