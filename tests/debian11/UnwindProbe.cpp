// A shared object linked exactly as the plug-in binaries are (GCC's C++ runtime and unwinder inside it, the C
// library's newer entry points they call supplied by the binary itself, one export), which throws through frames of
// its own and catches: for the hosts of the Debian 11 userland, where glibc 2.31 has no _dl_find_object and the
// unwinder must find every frame's data through dl_iterate_phdr.
#include <stdexcept>
#include <string>

namespace
{
    [[gnu::noinline]] int descend (int depth)
    {
        if (depth == 0)
            throw std::runtime_error ("from the innermost frame");
        // Each frame holds an object to destroy on the way out, so the unwinder must stop in each.
        const std::string frame (64, char ('a' + depth % 26));
        return descend (depth - 1) + (int) frame.size();
    }
}

/** Throws from depth frames down and returns depth once the exception, caught here, has unwound them all. */
extern "C" __attribute__ ((visibility ("default"))) int dirazozu2_probe_exceptions (int depth)
{
    try
    {
        return descend (depth);
    }
    catch (const std::runtime_error& caught)
    {
        return std::string (caught.what()) == "from the innermost frame" ? depth : -1;
    }
}
