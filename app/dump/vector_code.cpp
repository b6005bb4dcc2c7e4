// The registry of vector variants (vector_code.h) and the two questions
// behind the choice of a loop's code: which instruction sets the processor
// runs, and whether the environment forces the portable code. Compiled
// without target flags, so that it runs on any processor of the build's
// kind.
#include "dump/vector_code.h"

#include <atomic>
#include <cstdlib>

const VectorVariant VECTOR_VARIANTS[VECTOR_LOOP_COUNT] = {
    {"line formatter", "avx2", PROCESSOR_AVX2},
    {"coloured lines", "avx512", PROCESSOR_AVX512_VBMI2},
    {"rendered lines of UTF-16", "avx512", PROCESSOR_AVX512_VBMI2},
    {"line parser", "ssse3", PROCESSOR_SSSE3},
};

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

// The environment's answer: -1 until read. Constant-initialised, so no
// guard of the C++ runtime; two threads that read it at once store the
// same answer.
std::atomic<int> g_portableForced{-1};

} // namespace

// Asked on every call: the answers are a few loads from what the C runtime
// found at start.
bool ProcessorRuns(unsigned features)
{
    return (AskProcessor() & features) == features;
}

bool PortableCodeForced()
{
    int forced = g_portableForced.load(std::memory_order_relaxed);
    if (forced < 0) {
        const char* value = getenv(PORTABLE_CODE_VARIABLE);
        forced = value != nullptr && value[0] != '\0' && !(value[0] == '0' && value[1] == '\0');
        g_portableForced.store(forced, std::memory_order_relaxed);
    }
    return forced != 0;
}

const char* VectorCodeName(VectorLoop loop, DumpCode code)
{
    return code == DUMP_CODE_PORTABLE ? "portable" : code == DUMP_CODE_VECTOR ? VECTOR_VARIANTS[loop].name : "unknown";
}

bool VectorCodeRuns(VectorLoop loop, DumpCode code)
{
    return code == DUMP_CODE_PORTABLE || (code == DUMP_CODE_VECTOR && ProcessorRuns(VECTOR_VARIANTS[loop].needs));
}

DumpCode FastestCode(VectorLoop loop)
{
    return !PortableCodeForced() && VectorCodeRuns(loop, DUMP_CODE_VECTOR) ? DUMP_CODE_VECTOR : DUMP_CODE_PORTABLE;
}
