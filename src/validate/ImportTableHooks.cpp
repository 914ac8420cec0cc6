// Walks the image's import descriptors as the loader left them: names in the lookup table, addresses in the IAT.
#include "ImportTableHooks.h"

#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

namespace
{
    void replaceEntry (ULONG_PTR& entry, void* replacement)
    {
        // The table may lie in a read-only section once the loader has filled it.
        DWORD protection = 0;
        if (! ::VirtualProtect (&entry, sizeof (entry), PAGE_READWRITE, &protection))
            return;

        entry = (ULONG_PTR) replacement;
        ::VirtualProtect (&entry, sizeof (entry), protection, &protection);
    }
}

int ImportTableHooks::install (void* module, const Hook* hooks, int count)
{
    auto* base = static_cast<unsigned char*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE)
        return 0;

    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (nt->Signature != IMAGE_NT_SIGNATURE || directory.VirtualAddress == 0)
        return 0;

    int changed = 0;

    for (auto* dll = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress); dll->Name != 0; ++dll)
    {
        // Without a separate lookup table the names are read from the address table before it was bound.
        const auto namesTable = dll->OriginalFirstThunk != 0 ? dll->OriginalFirstThunk : dll->FirstThunk;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*> (base + namesTable);
        auto* addresses = reinterpret_cast<IMAGE_THUNK_DATA*> (base + dll->FirstThunk);

        for (; names->u1.AddressOfData != 0; ++names, ++addresses)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;

            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData);

            for (int h = 0; h < count; ++h)
            {
                if (std::strcmp (reinterpret_cast<const char*> (byName->Name), hooks[h].function) != 0)
                    continue;

                if ((void*) addresses->u1.Function == hooks[h].replacement)
                    break;

                if (*hooks[h].original == nullptr)
                    *hooks[h].original = (void*) addresses->u1.Function;
                replaceEntry (addresses->u1.Function, hooks[h].replacement);
                ++changed;
                break;
            }
        }
    }

    return changed;
}
