// How each loop of the dump engine that has vector code picks it at run
// time: the line formatter, the writer of coloured lines and the reader's
// parser of full lines each have their portable code, at most one variant
// with the 128- or 256-bit vector instructions of x86 processors and at
// most one with AVX-512. A variant's file is compiled with its own target
// flags (CMakeLists.txt) and defines its row here; the row's code is null
// where the build has no such variant (another processor or compiler, or
// none written), and it runs only when the processor has all it needs.
// Used by lines/line_formatter.cpp, color/color_lines.cpp,
// reverse/dump_reader.cpp and the variants' files.
#pragma once

#include "dump.h"

// The instruction sets vector code may need, as bits.
enum ProcessorFeature : unsigned {
    PROCESSOR_SSSE3 = 1u << 0,
    PROCESSOR_AVX2 = 1u << 1,
    // AVX-512 F, BW, VL, VBMI and VBMI2: byte permutes and compression.
    PROCESSOR_AVX512_VBMI2 = 1u << 2,
};

// True when this processor, and the system for the wider registers, runs
// every set in features (vector_code.cpp).
bool ProcessorRuns(unsigned features);

// A vector variant of a loop, defined by its file.
template <class Function>
struct VectorVariant {
    const char* name;  // short, lower case: "avx2"
    Function code;     // null where this build has not compiled it
    unsigned needs;    // the ProcessorFeature bits it needs
};

// A loop's two rows of vector code, by DumpCode.
template <class Function>
struct VectorVariants {
    const VectorVariant<Function>& vector;
    const VectorVariant<Function>& wide;
};

// The row of a loop that has no AVX-512 variant.
template <class Function>
constexpr VectorVariant<Function> NO_WIDE_VARIANT = {"avx512", nullptr, PROCESSOR_AVX512_VBMI2};

// The choice between a loop's codes. Internal linkage, as in lines/line_parts.h:
// the variants' files, compiled for their instructions, include this too.
namespace {

template <class Function>
const VectorVariant<Function>* VariantOf(VectorVariants<Function> variants, DumpCode code)
{
    return code == DUMP_CODE_VECTOR ? &variants.vector : code == DUMP_CODE_WIDE_VECTOR ? &variants.wide : nullptr;
}

template <class Function>
const char* VectorCodeName(VectorVariants<Function> variants, DumpCode code)
{
    const VectorVariant<Function>* variant = VariantOf(variants, code);
    return code == DUMP_CODE_PORTABLE ? "portable" : variant ? variant->name : "unknown";
}

template <class Function>
bool VectorCodeRuns(VectorVariants<Function> variants, DumpCode code)
{
    const VectorVariant<Function>* variant = VariantOf(variants, code);
    return code == DUMP_CODE_PORTABLE || (variant && variant->code != nullptr && ProcessorRuns(variant->needs));
}

template <class Function>
DumpCode FastestVectorCode(VectorVariants<Function> variants)
{
    return VectorCodeRuns(variants, DUMP_CODE_WIDE_VECTOR) ? DUMP_CODE_WIDE_VECTOR
         : VectorCodeRuns(variants, DUMP_CODE_VECTOR)      ? DUMP_CODE_VECTOR
                                                            : DUMP_CODE_PORTABLE;
}

// The loop's code: the variant's for a vector code, which must run here,
// else the portable one.
template <class Function>
Function ChooseCode(VectorVariants<Function> variants, Function portable, DumpCode code)
{
    const VectorVariant<Function>* variant = VariantOf(variants, code);
    return variant ? variant->code : portable;
}

} // namespace
