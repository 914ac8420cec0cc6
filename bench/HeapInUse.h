// The bytes the heap holds, for the benchmarks that report what making an instance adds to it.
#pragma once

#include <cstddef>
#include <malloc.h>

/** Every heap block in use, the large ones malloc maps on their own included. glibc 2.31, which the Linux builds
    are made against, has only mallinfo2's older form, whose int fields count up to 2 GiB. */
inline std::size_t heapInUse()
{
   #if defined (__GLIBC__) && ! __GLIBC_PREREQ (2, 33)
    const auto info = mallinfo();
    return std::size_t (unsigned (info.uordblks)) + std::size_t (unsigned (info.hblkhd));
   #else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
   #endif
}
