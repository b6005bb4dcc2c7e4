// The input's bytes in the other layouts a script reaches for: plain hex
// digits, and a C array with its length. Used by the dump job in place of
// the dump's lines; portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/dump.h"

enum DumpLayout {
    DUMP_LAYOUT_DUMP,   // the dump's lines (dump.h)
    DUMP_LAYOUT_PLAIN,  // two hex digits a byte, columns bytes a line, LF line ends
    DUMP_LAYOUT_C,      // a C array of the bytes and its length
};

constexpr unsigned LAYOUT_PLAIN_COLUMNS = 30;
constexpr unsigned LAYOUT_C_COLUMNS = 12;
constexpr unsigned LAYOUT_COLUMNS_MAX = 65536;
// The longest array name: longer ones are refused.
constexpr size_t LAYOUT_NAME_MAX = 255;

// The layout's part of the dump job's request (job/dump_job.h).
struct LayoutView {
    DumpLayout kind = DUMP_LAYOUT_DUMP;
    unsigned columns = 0;        // bytes a line, 1 to LAYOUT_COLUMNS_MAX; plain also 0: one line
    bool upper = false;          // upper-case digits, and "0X" in C
    const char* name = nullptr;  // C: the array's name; null writes the bytes alone
};

// Writes the bytes [start, end) of in in the layout of view, plain or C;
// the sink is left open and unflushed. bytesDumped is the number of bytes
// written out.
DumpResult WriteLayoutBytes(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end, const LayoutView& view,
                            uint64_t* bytesDumped, DumpProgressFunction progress = nullptr,
                            void* progressContext = nullptr);

// The array name made from a path: each byte that is no ASCII letter or
// digit becomes '_', and a name that would begin with a digit gets "__"
// before it. False when the name would not fit size.
bool LayoutNameFromPath(const char* path, char* name, size_t size);

// Whether text is a C identifier of at most LAYOUT_NAME_MAX characters.
bool IsLayoutName(const char* text);
