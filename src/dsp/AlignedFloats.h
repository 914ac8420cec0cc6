// A fixed-size float array aligned for SIMD and for FFTW's plans, zeroed when made.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

/** FFTW plans are made for particular arrays and may later run on others only if those share their alignment;
    every transform buffer of the convolution is one of these, and every offset into one a multiple of
    alignmentFloats, so that one plan serves them all. */
class AlignedFloats
{
public:
    static constexpr std::size_t alignmentBytes = 64;
    static constexpr int alignmentFloats = (int) (alignmentBytes / sizeof (float));

    AlignedFloats() = default;
    explicit AlignedFloats (std::size_t count) { allocate (count); }

    void allocate (std::size_t count)
    {
        const auto bytes = ((count * sizeof (float) + alignmentBytes - 1) / alignmentBytes) * alignmentBytes;
        // The aligned operator new, not aligned_alloc, which Windows' C library lacks.
        data.reset (count == 0 ? nullptr : static_cast<float*> (::operator new (bytes, std::align_val_t (alignmentBytes))));
        size = count;
        clear();
    }

    void clear() noexcept
    {
        if (size > 0)
            std::memset (data.get(), 0, size * sizeof (float));
    }

    /** Rounds a count of floats up so that arrays laid end to end stay aligned. */
    static constexpr int padded (int count) noexcept { return (count + alignmentFloats - 1) / alignmentFloats * alignmentFloats; }

    float* get() noexcept { return data.get(); }
    const float* get() const noexcept { return data.get(); }
    std::size_t getSize() const noexcept { return size; }

private:
    struct Free { void operator() (float* p) const noexcept { ::operator delete (p, std::align_val_t (alignmentBytes)); } };
    std::unique_ptr<float, Free> data;
    std::size_t size = 0;
};
