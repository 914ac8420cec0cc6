// What the processor running us can do: the one test that chooses every kernel compiled beyond the target's baseline.
#pragma once

namespace dirazozu2
{

// __builtin_cpu_init makes these correct even in a constructor that runs when a binary is loaded, before libgcc's
// own has filled in the features; after that it returns at once.
inline bool processorHasAvx2() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

inline bool processorHasAvx2AndFma() noexcept
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}

} // namespace dirazozu2
