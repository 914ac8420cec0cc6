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
   #elif defined (__GLIBC__) && ! __GLIBC_PREREQ (2, 33)
    // glibc 2.31, which the Linux builds are made against, has mallinfo2's older form only, whose int fields
    // count up to 2 GiB: far more than any test's heap.
    const auto info = mallinfo();
    return std::size_t (unsigned (info.uordblks)) + std::size_t (unsigned (info.hblkhd));
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}
