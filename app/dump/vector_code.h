// The registry of the dump engine's vector code: the loops that have a
// variant with the vector instructions of x86 processors, each variant's
// name and the instruction sets it needs, and the choice between a loop's
// portable code and its variant. A variant's file is compiled with its own
// target flags (CMakeLists.txt) and defines its code, null where the build
// cannot compile it (another processor or compiler); the code runs only
// where the processor has all it needs and the environment does not ask
// for the portable code (VELLUMET_PORTABLE). The rows hold no code, so
// that a program links only the loops it calls. Used by the loops'
// writers, by the tests, which walk the rows, and by the benchmarks.
#pragma once

// The code a loop of the engine runs: its portable code, or its variant.
// The dump takes FastestCode; tests and benchmarks name one. Both give the
// same bytes.
enum DumpCode {
    DUMP_CODE_PORTABLE,
    DUMP_CODE_VECTOR,
    DUMP_CODE_COUNT
};

// The instruction sets vector code may need, as bits.
enum ProcessorFeature : unsigned {
    PROCESSOR_SSSE3 = 1u << 0,
    PROCESSOR_AVX2 = 1u << 1,
    // AVX-512 F, BW, VL, VBMI and VBMI2: byte permutes and compression;
    // and BMI2, which every processor with them has.
    PROCESSOR_AVX512_VBMI2 = 1u << 2,
};

// The loops that have a vector variant, one each, by the file that holds it.
enum VectorLoop {
    VECTOR_LINE_FORMATTER,  // lines/line_formatter_avx2.cpp
    VECTOR_COLOR_LINES,     // color/color_lines_avx512.cpp
    VECTOR_TEXT_LINES,      // text/text_renderer_utf16_avx512.cpp
    VECTOR_LINE_PARSER,     // reverse/line_parser_ssse3.cpp
    VECTOR_LOOP_COUNT
};

// A row of the registry.
struct VectorVariant {
    const char* loop;  // the loop it is a variant of: "line formatter"
    const char* name;  // short, lower case: "avx2"
    unsigned needs;    // the ProcessorFeature bits it needs
};

// The registry: the row of each VectorLoop, in its order (vector_code.cpp).
extern const VectorVariant VECTOR_VARIANTS[VECTOR_LOOP_COUNT];

// The environment variable that, set to anything but "" or "0", makes
// every loop of the program run its portable code.
#define PORTABLE_CODE_VARIABLE "VELLUMET_PORTABLE"

// True when this processor, and the system for the wider registers, runs
// every set in features.
bool ProcessorRuns(unsigned features);

// True when PORTABLE_CODE_VARIABLE asks for the portable code; read once.
bool PortableCodeForced();

// The short name of a loop's code: "portable", or its variant's name.
const char* VectorCodeName(VectorLoop loop, DumpCode code);

// Whether a loop's code runs here: the portable code always, the variant
// where the processor runs what it needs (whatever the environment says).
bool VectorCodeRuns(VectorLoop loop, DumpCode code);

// The code a loop runs in this program: its variant where that runs here
// and the portable code is not forced, else the portable code.
DumpCode FastestCode(VectorLoop loop);

// A loop's function for code: the variant's where asked for and compiled.
template <class Function>
inline Function ChooseCode(Function variant, Function portable, DumpCode code)
{
    return code == DUMP_CODE_VECTOR && variant != nullptr ? variant : portable;
}
