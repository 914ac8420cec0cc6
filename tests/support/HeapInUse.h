// Bytes allocated on the heap by every thread of the process, under a sanitizer's allocator too.
#pragma once

#include <cstddef>
#include <malloc.h>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define DIRAZOZU2_SANITIZER_HEAP 1
// Exported by every sanitizer runtime; GCC ships no header declaring it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

inline std::size_t heapInUse()
{
   #if DIRAZOZU2_SANITIZER_HEAP
    // A sanitizer's allocator replaces malloc's arenas, which mallinfo2 would report as empty.
    return __sanitizer_get_current_allocated_bytes();
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}
