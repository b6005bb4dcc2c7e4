// How each loop of the dump engine that has vector code picks it at run
// time: the line formatter, the writer of coloured lines, the writer of
// rendered lines and the reader's parser of full lines each have their
// portable code and at most one variant with the vector instructions of x86
// processors. A variant's file is compiled with its own target flags
// (CMakeLists.txt) and defines its row here; the row's
// code is null where the build cannot compile it (another processor or
// compiler), and it runs only when the processor has all it needs. Used by
// lines/line_formatter.cpp, color/color_lines.cpp, reverse/dump_reader.cpp,
// text/text_renderer.cpp and the variants' files.
#pragma once

#include "dump/dump.h"

// The instruction sets vector code may need, as bits.
enum ProcessorFeature : unsigned {
    PROCESSOR_SSSE3 = 1u << 0,
    PROCESSOR_AVX2 = 1u << 1,
    // AVX-512 F, BW, VL, VBMI and VBMI2: byte permutes and compression;
    // and BMI2, which every processor with them has.
    PROCESSOR_AVX512_VBMI2 = 1u << 2,
};

// True when this processor, and the system for the wider registers, runs
// every set in features (vector_code.cpp).
bool ProcessorRuns(unsigned features);

// The vector variant of a loop, defined by its file.
template <class Function>
struct VectorVariant {
    const char* name;  // short, lower case: "avx2"
    Function code;     // null where this build has not compiled it
    unsigned needs;    // the ProcessorFeature bits it needs
};

// The choice between a loop's codes. Internal linkage, as in lines/line_parts.h:
// the variants' files, compiled for their instructions, include this too.
namespace {

template <class Function>
const char* VectorCodeName(const VectorVariant<Function>& variant, DumpCode code)
{
    return code == DUMP_CODE_PORTABLE ? "portable" : code == DUMP_CODE_VECTOR ? variant.name : "unknown";
}

template <class Function>
bool VectorCodeRuns(const VectorVariant<Function>& variant, DumpCode code)
{
    return code == DUMP_CODE_PORTABLE
        || (code == DUMP_CODE_VECTOR && variant.code != nullptr && ProcessorRuns(variant.needs));
}

template <class Function>
DumpCode FastestVectorCode(const VectorVariant<Function>& variant)
{
    return VectorCodeRuns(variant, DUMP_CODE_VECTOR) ? DUMP_CODE_VECTOR : DUMP_CODE_PORTABLE;
}

// The loop's code: the vector variant's for DUMP_CODE_VECTOR, which must
// run here, else the portable one.
template <class Function>
Function ChooseCode(const VectorVariant<Function>& variant, Function portable, DumpCode code)
{
    return code == DUMP_CODE_VECTOR ? variant.code : portable;
}

} // namespace
