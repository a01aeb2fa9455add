#pragma once

// Previews travel as buffers of several megabytes (file bytes, base64, the reply text).
// glibc hands each such buffer its own fresh mapping and returns it on free, so every
// preview pays a page fault per 4 KiB touched — on virtual machines that is most of a
// decode's time. Keeping freed memory in the heap lets the next preview reuse it.
// Call once, early in main(), before other threads start.
void keep_large_buffers_for_reuse();
