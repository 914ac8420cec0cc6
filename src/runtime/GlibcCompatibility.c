/* What GCC 12's static C++ runtime and unwinder need from the C library beyond glibc 2.31, the oldest C library
   the Linux binaries are built for: every binary links this file, with hidden visibility, so that it neither
   exports these names nor takes the place of a newer glibc's own in a host. */
#define _GNU_SOURCE
#include <errno.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

#define DIRAZOZU2_HIDDEN __attribute__((visibility("hidden")))

/* glibc 2.32 sets this while a process has one thread, and the C++ runtime then skips atomic reference counts.
   Zero says "there may be other threads", which is always safe: a plug-in never knows what its host runs. */
DIRAZOZU2_HIDDEN char __libc_single_threaded = 0;

/* glibc 2.36. The C++ runtime's random_device may draw from it; the kernel's generator is the same source, and
   like glibc's own this ends the process rather than hand out a number that is not random. */
DIRAZOZU2_HIDDEN uint32_t arc4random(void)
{
    uint32_t value;
    size_t filled = 0;
    while (filled < sizeof value)
    {
        const ssize_t got = getrandom((char*) &value + filled, sizeof value - filled, 0);
        if (got > 0)
            filled += (size_t) got;
        else if (got < 0 && errno != EINTR)
            abort();
    }
    return value;
}

/* glibc 2.35. GCC 12's unwinder looks up the frame data of the object holding a return address with this alone:
   a lookup that fails makes every throw end the process, so it must really find the object. glibc 2.31's
   dl_iterate_phdr walks the loaded objects, which is how the unwinder found them before. This layout is glibc's
   own for the 64-bit targets built here, none of which has the data-relative base or entry count fields. */
#if !(defined(__x86_64__) || defined(__aarch64__))
#error "the layout of struct dl_find_object below is the x86-64 and aarch64 one"
#endif

struct dl_find_object
{
    unsigned long long dlfo_flags;
    void* dlfo_map_start;
    void* dlfo_map_end;
    struct link_map* dlfo_link_map;
    void* dlfo_eh_frame;
    unsigned long long dlfo_reserved[7];
};

struct ObjectSearch
{
    uintptr_t address;
    struct dl_find_object* result;
};

static int findObjectHolding(struct dl_phdr_info* info, size_t size, void* data)
{
    (void) size;
    struct ObjectSearch* search = data;
    uintptr_t start = UINTPTR_MAX, end = 0;
    int holds = 0;
    const void* frames = NULL;

    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)* header = &info->dlpi_phdr[i];
        const uintptr_t segmentStart = info->dlpi_addr + header->p_vaddr;
        if (header->p_type == PT_LOAD)
        {
            const uintptr_t segmentEnd = segmentStart + header->p_memsz;
            if (segmentStart < start)
                start = segmentStart;
            if (segmentEnd > end)
                end = segmentEnd;
            if (search->address >= segmentStart && search->address < segmentEnd)
                holds = 1;
        }
        else if (header->p_type == PT_GNU_EH_FRAME)
        {
            frames = (const void*) segmentStart;
        }
    }

    if (!holds)
        return 0;

    search->result->dlfo_flags = 0;
    search->result->dlfo_map_start = (void*) start;
    search->result->dlfo_map_end = (void*) end;
    search->result->dlfo_link_map = NULL; /* the unwinder reads only the frame data */
    search->result->dlfo_eh_frame = (void*) frames;
    return 1;
}

DIRAZOZU2_HIDDEN int _dl_find_object(void* address, struct dl_find_object* result)
{
    struct ObjectSearch search = { (uintptr_t) address, result };
    return dl_iterate_phdr(findObjectHolding, &search) != 0 ? 0 : -1;
}
