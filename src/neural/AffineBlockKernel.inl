// The block kernel's body, compiled once for each instruction set by the file that includes it.
//
// Everything here has internal linkage and uses no library template: a function compiled for AVX2 that had
// external linkage could be picked by the linker for a caller on a processor without AVX2.
#include "AffineBlockKernel.h"

namespace dirazozu2
{
namespace
{

template <int VectorBytes>
struct BlockKernel
{
    typedef float Vector __attribute__ ((vector_size (VectorBytes)));
    // Block rows are aligned, but callers' weights need not be; this type loads either at full speed.
    typedef float UnalignedVector __attribute__ ((vector_size (VectorBytes), aligned (4), may_alias));
    static constexpr int floatsPerVector = VectorBytes / 4;

    // A tile of `rows` outputs by `vectors` vectors of samples stays in registers across the whole input sum.
    // Twelve accumulators leave room for the inputs and a broadcast weight in sixteen vector registers; a narrow
    // tile gets more sample vectors so that independent sums hide the multiply-add latency.
    static constexpr int maxRowsPerTile = 6;
    static constexpr int vectorsPerTile (int rows) { return rows >= 6 ? 2 : (12 / rows > 8 ? 8 : 12 / rows); }

    static Vector load (const float* source) noexcept { return *reinterpret_cast<const UnalignedVector*> (source); }

    static void store (float* destination, Vector v) noexcept
    {
        *reinterpret_cast<UnalignedVector*> (destination) = v;
    }

    // x - 0 is x for every x, -0 included, so this folds to a plain broadcast where x + 0 would not.
    static Vector broadcast (float x) noexcept { return x - Vector {}; }

    static Vector rectified (Vector v) noexcept
    {
        const Vector zero {};
        return v > zero ? v : zero;
    }

    template <int rows, int vectors>
    static void tile (const AffineBlockLayer& layer, int firstRow, const float* input, float* output, int stride,
                      int firstSample) noexcept
    {
        Vector sums[rows][vectors];
#pragma GCC unroll 16
        for (int r = 0; r < rows; ++r)
        {
            const Vector bias = broadcast (layer.bias[firstRow + r]);
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v)
                sums[r][v] = bias;
        }

        const float* weightRow = layer.weights + firstRow;
        const float* inputRow = input + firstSample;
        for (int i = 0; i < layer.inputWidth; ++i, weightRow += layer.outputWidth, inputRow += stride)
        {
            Vector x[vectors];
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v)
                x[v] = load (inputRow + v * floatsPerVector);
#pragma GCC unroll 16
            for (int r = 0; r < rows; ++r)
            {
                const Vector w = broadcast (weightRow[r]);
#pragma GCC unroll 16
                for (int v = 0; v < vectors; ++v)
                    sums[r][v] += w * x[v];
            }
        }

#pragma GCC unroll 16
        for (int r = 0; r < rows; ++r)
        {
            float* outputRow = output + (firstRow + r) * stride + firstSample;
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v)
                store (outputRow + v * floatsPerVector, layer.rectify ? rectified (sums[r][v]) : sums[r][v]);
        }
    }

    template <int rows>
    static void rowBand (const AffineBlockLayer& layer, int firstRow, const float* input, float* output, int stride,
                         int sampleCount) noexcept
    {
        constexpr int samplesPerTile = vectorsPerTile (rows) * floatsPerVector;
        int sample = 0;
        for (; sample + samplesPerTile <= sampleCount; sample += samplesPerTile)
            tile<rows, vectorsPerTile (rows)> (layer, firstRow, input, output, stride, sample);
        for (; sample < sampleCount; sample += floatsPerVector)
            tile<rows, 1> (layer, firstRow, input, output, stride, sample);
    }

    static void run (const AffineBlockLayer& layer, const float* input, float* output, int stride,
                     int sampleCount) noexcept
    {
        int row = 0;
        for (; row + maxRowsPerTile <= layer.outputWidth; row += maxRowsPerTile)
            rowBand<maxRowsPerTile> (layer, row, input, output, stride, sampleCount);

        switch (layer.outputWidth - row)
        {
            case 5: rowBand<5> (layer, row, input, output, stride, sampleCount); break;
            case 4: rowBand<4> (layer, row, input, output, stride, sampleCount); break;
            case 3: rowBand<3> (layer, row, input, output, stride, sampleCount); break;
            case 2: rowBand<2> (layer, row, input, output, stride, sampleCount); break;
            case 1: rowBand<1> (layer, row, input, output, stride, sampleCount); break;
            default: break;
        }
    }
};

} // namespace
} // namespace dirazozu2
