// The one question to the processor behind the choice of vector code
// (vector_code.h): which instruction sets it runs. Compiled without target
// flags, so that it runs on any processor of the build's kind.
#include "dump/vector_code.h"

namespace {

unsigned AskProcessor()
{
    unsigned features = 0;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The answers for AVX and wider include whether the system saves the
    // registers across a switch of threads. The runtime asks the processor
    // before the program's constructors run; this asks again only if not.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3"))
        features |= PROCESSOR_SSSE3;
    if (__builtin_cpu_supports("avx2"))
        features |= PROCESSOR_AVX2;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl")
        && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2")
        && __builtin_cpu_supports("bmi2"))
        features |= PROCESSOR_AVX512_VBMI2;
#endif
    return features;
}

} // namespace

// Asked on every call: the answers are a few loads from what the C runtime
// found at start, and a static kept here would need a guard from the C++
// runtime, a library the program does not otherwise load.
bool ProcessorRuns(unsigned features)
{
    return (AskProcessor() & features) == features;
}
