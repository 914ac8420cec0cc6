// The inner loops the engine's layers share, written so that the compiler keeps sums in vector registers.
#pragma once

#include <type_traits>

namespace RTNeural
{
namespace detail
{

// Sums are computed a band of adjacent outputs at a time and held in registers across every input: summing in
// memory instead ties each input's additions to the previous input's stores, which costs about twice the time.
constexpr int widestBand = 16;

template <int width>
using BandWidth = std::integral_constant<int, width>;

// Calls visit (BandWidth<w>{}, first) for consecutive bands that cover the columns [begin, end).
template <typename Visit>
inline void forEachColumnBand (int begin, int end, Visit&& visit)
{
    int first = begin;
    for (; first + widestBand <= end; first += widestBand)
        visit (BandWidth<widestBand> {}, first);
    if (first + widestBand / 2 <= end)
    {
        visit (BandWidth<widestBand / 2> {}, first);
        first += widestBand / 2;
    }
    if (first + widestBand / 4 <= end)
    {
        visit (BandWidth<widestBand / 4> {}, first);
        first += widestBand / 4;
    }
    for (; first < end; ++first)
        visit (BandWidth<1> {}, first);
}

// sums[k] += sum over r of vector[r] * matrix[r * columns + k], in increasing r, for a matrix pointer already
// moved to the band's first column.
template <int width, typename T>
inline void accumulateBand (T (&sums)[width], const T* vector, int rows, const T* matrix, int columns) noexcept
{
    for (int r = 0; r < rows; ++r, matrix += columns)
    {
        const T x = vector[r];
        for (int k = 0; k < width; ++k)
            sums[k] += matrix[k] * x;
    }
}

// result = bias + vector * matrix, for a row-major [rows][columns] matrix, summed in increasing row order (the
// order every evaluator of a document uses, so that their results agree).
template <typename T>
inline void vectorTimesMatrix (const T* vector, int rows, const T* matrix, const T* bias, int columns,
                               T* result) noexcept
{
    forEachColumnBand (0, columns, [&] (auto band, int first) {
        constexpr int width = decltype (band)::value;
        T sums[width];
        for (int k = 0; k < width; ++k)
            sums[k] = bias[first + k];
        accumulateBand (sums, vector, rows, matrix + first, columns);
        for (int k = 0; k < width; ++k)
            result[first + k] = sums[k];
    });
}

} // namespace detail
} // namespace RTNeural
