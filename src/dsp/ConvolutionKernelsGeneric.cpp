// The convolution's loops for any processor of the target: SSE2 on x86-64, NEON (Advanced SIMD) on 64-bit ARM, where
// every processor has it, so that no build beyond this one is needed there.
#include "ConvolutionKernelLoops.inl"

const ConvolutionKernels::Loops ConvolutionKernels::Builds::generic = loops;
