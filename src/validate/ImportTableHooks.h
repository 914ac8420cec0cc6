// Redirects a loaded Windows module's calls into other DLLs by rewriting its import address table.
#pragma once

/** A module calls every imported function through one pointer in its import address table, so rewriting that
    pointer reroutes the module's own calls and nobody else's: the counterpart, for one DLL, of what the dynamic
    linker's symbol interposition does for a whole Linux process. */
class ImportTableHooks
{
public:
    struct Hook
    {
        const char* function;    // imported by this name, from whichever DLL
        void* replacement;
        void** original;         // receives the address the module called before
    };

    /** Points every import of the module that a hook names at the hook's replacement, and returns how many
        entries were changed. An import that was already hooked keeps its first original. Windows only. */
    static int install (void* module, const Hook* hooks, int count);
};
