#pragma once

// The web content process decodes every preview into a buffer of width × height × 4 bytes
// (96 MB for a 24-megapixel camera preview). By default each such buffer gets a fresh
// mapping that is handed back when the picture is dropped, so every decode pays a page fault
// per 4 KiB before it writes a pixel; on virtual machines that was most of a decode's time.
// These settings, inherited by every process the app starts, let the web process keep and
// reuse that memory, and speed up dcraw:
//  - WebKit's own allocator gives way to glibc's (`Malloc=1`), whose heap can be tuned;
//  - one heap arena (`glibc.malloc.arena_max=1`), so that decoder threads allocate from the
//    heap the web process extension (src/web_process) tunes, not from per-thread arenas,
//    which map every large buffer afresh;
//  - large buffers backed by transparent huge pages (`glibc.malloc.hugetlb=1`): dcraw's full
//    decode runs about a fifth faster.
// Values already set in the environment are kept. Call first in main(), before any thread
// or process is started.
void configure_child_heaps();
