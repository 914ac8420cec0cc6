// The convolution's loops for processors with AVX2 and FMA; this file alone is compiled with those instructions.
#include "ConvolutionKernelLoops.inl"

const ConvolutionKernels::Loops ConvolutionKernels::Builds::avx2 = loops;
