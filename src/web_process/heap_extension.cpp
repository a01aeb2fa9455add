// Loaded by WebKit into the web content process; it only tunes that process's heap (see
// src/platform/child_heaps.hpp for why). Large buffers, decoded pictures above all, come
// from the heap instead of from mappings of their own, and freed memory stays in the heap
// for the next picture instead of being handed back and faulted in again.

#include <malloc.h>
#include <webkit/webkit-web-process-extension.h>

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize(WebKitWebProcessExtension * /*extension*/) {
  constexpr int kKeptFreeMemory = 256 * 1024 * 1024;
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}
