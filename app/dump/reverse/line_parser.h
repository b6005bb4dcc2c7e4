// What the parsers of dump lines share, inside the dump engine: the
// longest line, the hex digit table, the message for a line too long, and
// the parsers of a full line as the writer makes it, portable and vector.
// Used by line_parser.cpp, line_parser_ssse3.cpp and the streaming
// reader (dump_reader.cpp). Internal linkage, as in lines/line_parts.h:
// the vector parser's file is compiled with its own target flags.
#pragma once

#include "dump_reader.h"
#include "vector_code.h"

namespace {

// How long a line is without its CR LF.
constexpr size_t LINE_TEXT_MAX = DUMP_LINE_MAX - DUMP_LINE_END_WIDTH;

// Filled in with LINE_TEXT_MAX.
const char* const EXPECTED_LINE_END = "the end of the line, which has at most %zu characters before its blanks";

constexpr unsigned char NOT_HEX = 0xFF;

struct HexTable {
    unsigned char value[256];
};

// The value of each byte as a hex digit, either case, or NOT_HEX.
constexpr HexTable MakeHexTable()
{
    HexTable table{};
    for (int c = 0; c < 256; ++c) {
        unsigned char v = NOT_HEX;
        if (c >= '0' && c <= '9')
            v = static_cast<unsigned char>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v = static_cast<unsigned char>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            v = static_cast<unsigned char>(c - 'a' + 10);
        table.value[c] = v;
    }
    return table;
}
constexpr HexTable HEX = MakeHexTable();

inline bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The address of a full line, from the 8 hex digits after its "0x", with no
// branch: *digits gathers every digit's value, so that a byte that is no
// hex digit shows there as a bit above 0xF.
inline uint32_t ParseFullLineAddress(const unsigned char* p, unsigned* digits)
{
    uint32_t address = 0;
    for (size_t i = 2; i < DUMP_ADDRESS_WIDTH; ++i) {
        unsigned digit = HEX.value[p[i]];
        *digits |= digit;
        address = address << 4 | (digit & 0xF);
    }
    return address;
}

} // namespace

// Parses a full line as the writer makes it, upper or lower case, without
// its line end, and no LF in its text column, with no branch per byte;
// false for anything else, which ParseDumpLine then reads byte by byte.
// text must have LINE_TEXT_MAX readable bytes.
typedef bool (*FullLineParser)(const char* text, DumpLine* line);

bool ParsePortableFullLine(const char* text, DumpLine* line);

// The vector parser, defined by its file (line_parser_ssse3.cpp).
extern const VectorVariant<FullLineParser> VECTOR_LINE_PARSER;
