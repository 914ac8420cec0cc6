// The block kernel for processors with AVX2; this file alone is compiled with those instructions.
#include "AffineBlockKernel.inl"

namespace dirazozu2
{

void affineBlockAvx2 (const AffineBlockLayer& layer, const float* input, float* output, int stride,
                      int sampleCount) noexcept
{
    BlockKernel<32>::run (layer, input, output, stride, sampleCount);
}

} // namespace dirazozu2
