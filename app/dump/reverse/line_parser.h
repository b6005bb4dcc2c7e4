// What the parsers of dump lines share, inside the dump engine: the
// length of a full line, the hex digit table, and the parsers of a full
// line as the writer makes it, portable and vector. Used by
// line_parser.cpp, line_parser_ssse3.cpp and the streaming reader
// (dump_reader.cpp). Internal linkage, as in lines/line_parts.h: the
// vector parser's file is compiled with its own target flags.
#pragma once

#include "dump/reverse/dump_reader.h"
#include "dump/vector_code.h"

namespace {

// How long a full line is without its CR LF.
constexpr size_t FULL_LINE_LENGTH = DUMP_LINE_MAX - DUMP_LINE_END_WIDTH;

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

// Parses a full line as the writer makes it, with TABs, upper or lower
// case, without its line end and with no LF in its text column (where the
// line would end), with no branch per byte;
// false for anything else, which ParseDumpLine then reads byte by byte.
// text must have FULL_LINE_LENGTH readable bytes.
typedef bool (*FullLineParser)(const char* text, DumpLine* line);

bool ParsePortableFullLine(const char* text, DumpLine* line);

// The vector parser, defined by its file (line_parser_ssse3.cpp).
extern const FullLineParser LINE_PARSER_SSSE3;

// Removes the SGR sequences (ESC [, digits and semicolons, m) of a
// coloured dump from text[0..length) in place; returns the length left.
// Any other ESC stays, for the parser to report.
size_t StripSgrSequences(char* text, size_t length);

