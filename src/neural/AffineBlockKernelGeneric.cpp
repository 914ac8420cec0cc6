// The block kernel for any processor of the target architecture, with its baseline vector width.
#include "AffineBlockKernel.inl"

namespace dirazozu2
{

void affineBlockGeneric (const AffineBlockLayer& layer, const float* input, float* output, int stride,
                         int sampleCount) noexcept
{
    BlockKernel<16>::run (layer, input, output, stride, sampleCount);
}

} // namespace dirazozu2
