// The parser of one line of dump text: what it accepts, and where and why
// a line is out of shape; and the portable parser of a full line. Used by
// the streaming reader (dump_reader.cpp).
#include <cstdio>

#include "line_parser.h"

namespace {

// The messages that name a width: one text each, filled in from the layout
// (EXPECTED_LINE_END in line_parser.h).
const char* const EXPECTED_PADDING = "a space padding the hex column to %zu characters";
const char* const EXPECTED_ALIGNED = "0 ending the address: lines start at multiples of 0x%zX";

char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The byte at i of a line of length bytes, or DUMP_FOUND_LINE_END past it.
int ByteAt(const char* text, size_t length, size_t i)
{
    return i < length ? static_cast<unsigned char>(text[i]) : DUMP_FOUND_LINE_END;
}

// Fills *error for the byte at `at`; expected may hold one %zu, filled
// with value.
DumpLineKind Bad(DumpSyntaxError* error, const char* text, size_t length, size_t at, const char* expected,
                 size_t value = 0)
{
    error->column = at + 1;
    error->found = ByteAt(text, length, at);
    snprintf(error->expected, sizeof error->expected, expected, value);
    return DUMP_LINE_BAD;
}

unsigned HexAt(const char* text, size_t length, size_t i)
{
    return i < length ? HEX.value[static_cast<unsigned char>(text[i])] : NOT_HEX;
}

// From the text column on: any byte but NUL and CR up to the longest line,
// then only blanks.
DumpLineKind CheckLineTail(const char* text, size_t length, size_t from, DumpSyntaxError* error)
{
    for (size_t i = from; i < length; ++i) {
        if (text[i] == '\r')
            return Bad(error, text, length, i + 1, "LF after CR");
        if (i >= LINE_TEXT_MAX && !IsBlank(text[i]))
            return Bad(error, text, length, i, EXPECTED_LINE_END, LINE_TEXT_MAX);
        if (text[i] == '\0')
            return Bad(error, text, length, i, "text, not a NUL byte");
    }
    return DUMP_LINE_DATA;
}

DumpLineKind ParseHeader(const char* text, size_t length, DumpSyntaxError* error)
{
    for (size_t i = 0; i < LINE_TEXT_MAX; ++i)
        if (i >= length || LowerCase(text[i]) != LowerCase(DUMP_HEADER[i]))
            return Bad(error, text, length, i, i == 0 ? "\"0x\" starting an address, or the header line"
                                                      : "the header line");
    if (CheckLineTail(text, length, LINE_TEXT_MAX, error) == DUMP_LINE_BAD)
        return DUMP_LINE_BAD;
    return DUMP_LINE_HEADER;
}

} // namespace

bool ParsePortableFullLine(const char* text, DumpLine* line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned invalid = (p[0] ^ '0') | (p[1] ^ 'x') | (p[DUMP_ADDRESS_WIDTH] ^ '\t') | (p[DUMP_TEXT_COLUMN - 1] ^ '\t');
    unsigned digits = 0;
    const uint32_t address = ParseFullLineAddress(p, &digits);
    for (size_t k = 0; k < DUMP_LINE_BYTES; ++k) {
        const unsigned char* pair = p + DUMP_HEX_COLUMN + DUMP_HEX_STEP * k;
        unsigned high = HEX.value[pair[0]];
        unsigned low = HEX.value[pair[1]];
        digits |= high | low;
        line->bytes[k] = static_cast<unsigned char>(high << 4 | (low & 0xF));
    }
    for (size_t k = 0; k + 1 < DUMP_LINE_BYTES; ++k)
        invalid |= p[DUMP_HEX_COLUMN + DUMP_HEX_STEP * k + 2] ^ ' ';
    // No NUL, CR or LF in the text column.
    unsigned missing = 1;
    for (size_t i = DUMP_TEXT_COLUMN; i < LINE_TEXT_MAX; ++i)
        missing &= p[i] != '\0' && p[i] != '\r' && p[i] != '\n';
    if (invalid || (digits & 0xF0) || !missing || address % DUMP_LINE_BYTES != 0)
        return false;
    line->address = address;
    line->count = DUMP_LINE_BYTES;
    return true;
}


DumpLineKind ParseDumpLine(const char* text, size_t length, bool firstLine, DumpLine* line,
                           DumpSyntaxError* error)
{
    if (firstLine && length > 0 && text[0] != '0')
        return ParseHeader(text, length, error);

    // "0x" and 8 hex digits, then TAB.
    if (ByteAt(text, length, 0) != '0')
        return Bad(error, text, length, 0, "\"0x\" starting an address");
    if (ByteAt(text, length, 1) != 'x')
        return Bad(error, text, length, 1, "\"0x\" starting an address");
    uint32_t address = 0;
    for (size_t i = 2; i < 2 + DUMP_ADDRESS_DIGITS; ++i) {
        unsigned digit = HexAt(text, length, i);
        if (digit == NOT_HEX)
            return Bad(error, text, length, i, "a hex digit of the address");
        address = address << 4 | digit;
    }
    if (address % DUMP_LINE_BYTES != 0)
        return Bad(error, text, length, DUMP_ADDRESS_WIDTH - 1, EXPECTED_ALIGNED, DUMP_LINE_BYTES);
    if (ByteAt(text, length, DUMP_ADDRESS_WIDTH) != '\t')
        return Bad(error, text, length, DUMP_ADDRESS_WIDTH, "a TAB after the address");

    // 1 to 16 bytes as two hex digits each, one space between two, spaces
    // up to the column's width, then TAB.
    uint32_t count = 0;
    for (; count < DUMP_LINE_BYTES; ++count) {
        size_t at = DUMP_HEX_COLUMN + DUMP_HEX_STEP * count;
        unsigned high = HexAt(text, length, at);
        if (high == NOT_HEX) {
            if (count > 0 && ByteAt(text, length, at) == ' ')
                break;
            return Bad(error, text, length, at, count == 0 ? "a hex digit" : "a hex digit or a space");
        }
        unsigned low = HexAt(text, length, at + 1);
        if (low == NOT_HEX)
            return Bad(error, text, length, at + 1, "the second hex digit of a byte");
        line->bytes[count] = static_cast<unsigned char>(high << 4 | low);
        if (count + 1 < DUMP_LINE_BYTES && ByteAt(text, length, at + 2) != ' ')
            return Bad(error, text, length, at + 2, "a space after a byte");
    }
    for (size_t i = DUMP_HEX_COLUMN + DUMP_HEX_STEP * count; i < DUMP_TEXT_COLUMN - 1; ++i)
        if (ByteAt(text, length, i) != ' ')
            return Bad(error, text, length, i, EXPECTED_PADDING, DUMP_HEX_WIDTH);
    if (ByteAt(text, length, DUMP_TEXT_COLUMN - 1) != '\t')
        return Bad(error, text, length, DUMP_TEXT_COLUMN - 1, "a TAB after the hex column");

    if (CheckLineTail(text, length, DUMP_TEXT_COLUMN, error) == DUMP_LINE_BAD)
        return DUMP_LINE_BAD;
    line->address = address;
    line->count = count;
    return DUMP_LINE_DATA;
}

void DescribeDumpSyntaxError(const DumpSyntaxError& error, char* dst, size_t size)
{
    char found[32];
    switch (error.found) {
    case DUMP_FOUND_LINE_END: snprintf(found, sizeof found, "the end of the line"); break;
    case DUMP_FOUND_FILE_END: snprintf(found, sizeof found, "the end of the file"); break;
    case ' ': snprintf(found, sizeof found, "a space"); break;
    case '\t': snprintf(found, sizeof found, "a TAB"); break;
    case '\r': snprintf(found, sizeof found, "CR"); break;
    case '\0': snprintf(found, sizeof found, "a NUL byte"); break;
    default:
        if (error.found > ' ' && error.found < 0x7F)
            snprintf(found, sizeof found, "'%c'", error.found);
        else
            snprintf(found, sizeof found, "the byte 0x%02X", static_cast<unsigned>(error.found));
        break;
    }
    snprintf(dst, size, "line %llu, column %llu: expected %s, found %s",
             static_cast<unsigned long long>(error.line), static_cast<unsigned long long>(error.column),
             error.expected, found);
}

