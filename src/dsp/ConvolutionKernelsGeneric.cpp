// The convolution's loops for any processor of the target: SSE2 on x86-64.
#include "ConvolutionKernelLoops.inl"

const ConvolutionKernels::Loops ConvolutionKernels::Builds::generic = loops;
