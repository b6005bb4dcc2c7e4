// The parser of one line of dump text: what it accepts, and where and why
// a line is out of shape; the removal of a coloured line's colours; and
// the portable parser of a full line. Used by the streaming reader
// (dump_reader.cpp).
#include <cstdio>

#include "dump/reverse/line_parser.h"

namespace {

// The messages that name a width: one text each, filled in from the layout.
const char* const EXPECTED_PADDING = "a space padding the hex column to %zu characters";
const char* const EXPECTED_ALIGNED = "0 ending the address: lines start at multiples of 0x%zX";
const char* const EXPECTED_PHASED = "%zX ending the address: the display offset starts lines there";

// What separates the columns, by the dump's form (DumpLineForm).
const char* const EXPECTED_AFTER_ADDRESS[] = {"a TAB or a space after the address", "a TAB after the address",
                                              "a space after the address"};
const char* const EXPECTED_AFTER_HEX[] = {"a TAB or a space after the hex column", "a TAB after the hex column",
                                          "a space after the hex column"};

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

// Where the column after the separator at `at` begins: past one TAB in a
// dump with TABs, past a run of spaces in one whose TABs became spaces; 0
// when `at` holds no separator of the dump's form. The first separator of
// a dump decides its form. Where the line ends at `at`, its text column
// may have been all spaces, which a terminal drops: lastColumn allows
// that in the form with spaces.
size_t PastSeparator(const char* text, size_t length, DumpLineForm* form, size_t at, bool lastColumn)
{
    const int c = ByteAt(text, length, at);
    if (*form == DUMP_FORM_UNKNOWN && (c == '\t' || c == ' '))
        *form = c == '\t' ? DUMP_FORM_TABS : DUMP_FORM_SPACES;
    if (*form == DUMP_FORM_SPACES && lastColumn && c == DUMP_FOUND_LINE_END)
        return at;
    if (c != (*form == DUMP_FORM_TABS ? '\t' : ' '))
        return 0;
    ++at;
    if (*form == DUMP_FORM_SPACES)
        while (ByteAt(text, length, at) == ' ')
            ++at;
    return at;
}

// The titles of the address and hex columns, either case, each followed by
// its separator; the text column's titles are not read.
DumpLineKind ParseHeader(const char* text, size_t length, DumpLineForm* form, DumpSyntaxError* error)
{
    size_t at = 0;
    for (size_t i = 0; i < DUMP_TEXT_COLUMN; ++i) {
        const char* expected = at == 0 ? "\"0x\" starting an address, or the header line" : "the header line";
        if (DUMP_HEADER[i] == '\t') {
            const size_t next = PastSeparator(text, length, form, at, i + 1 == DUMP_TEXT_COLUMN);
            if (next == 0)
                return Bad(error, text, length, at, expected);
            at = next;
            continue;
        }
        const int c = ByteAt(text, length, at);
        if (c == DUMP_FOUND_LINE_END || LowerCase(static_cast<char>(c)) != LowerCase(DUMP_HEADER[i]))
            return Bad(error, text, length, at, expected);
        ++at;
    }
    return DUMP_LINE_HEADER;
}

// "0x" and 8 to 16 hex digits: DUMP_LINE_DATA with the address and where
// its digits end, else DUMP_LINE_BAD.
DumpLineKind ParseAddress(const char* text, size_t length, uint64_t* address, size_t* end, DumpSyntaxError* error)
{
    if (ByteAt(text, length, 0) != '0')
        return Bad(error, text, length, 0, "\"0x\" starting an address");
    if (ByteAt(text, length, 1) != 'x')
        return Bad(error, text, length, 1, "\"0x\" starting an address");
    *address = 0;
    size_t at = 2;
    for (; at < 2 + DUMP_ADDRESS_DIGITS_MAX; ++at) {
        unsigned digit = HexAt(text, length, at);
        if (digit == NOT_HEX) {
            if (at >= DUMP_ADDRESS_WIDTH)
                break;
            return Bad(error, text, length, at, "a hex digit of the address");
        }
        *address = *address << 4 | digit;
    }
    *end = at;
    return DUMP_LINE_DATA;
}

// The hex column from hex on: 1 to 16 bytes as two hex digits each, one
// space between two, spaces up to the column's width. Where mayEnd the
// line may end after any byte. DUMP_LINE_DATA with the bytes in line and
// their count in *count, else DUMP_LINE_BAD.
DumpLineKind ParseHexColumn(const char* text, size_t length, size_t hex, bool mayEnd, DumpLine* line,
                            uint32_t* count, DumpSyntaxError* error)
{
    uint32_t n = 0;
    for (; n < DUMP_LINE_BYTES; ++n) {
        size_t at = hex + DUMP_HEX_STEP * n;
        unsigned high = HexAt(text, length, at);
        if (high == NOT_HEX) {
            if (n > 0 && (ByteAt(text, length, at) == ' ' || (mayEnd && at >= length)))
                break;
            return Bad(error, text, length, at, n == 0 ? "a hex digit" : "a hex digit or a space");
        }
        unsigned low = HexAt(text, length, at + 1);
        if (low == NOT_HEX)
            return Bad(error, text, length, at + 1, "the second hex digit of a byte");
        line->bytes[n] = static_cast<unsigned char>(high << 4 | low);
        const int next = ByteAt(text, length, at + 2);
        if (n + 1 < DUMP_LINE_BYTES && next != ' ' && !(mayEnd && next == DUMP_FOUND_LINE_END))
            return Bad(error, text, length, at + 2, "a space after a byte");
    }
    for (size_t i = hex + DUMP_HEX_STEP * n; i < hex + DUMP_HEX_WIDTH && !(mayEnd && i >= length); ++i)
        if (ByteAt(text, length, i) != ' ')
            return Bad(error, text, length, i, EXPECTED_PADDING, DUMP_HEX_WIDTH);
    *count = n;
    return DUMP_LINE_DATA;
}

} // namespace

size_t StripSgrSequences(char* text, size_t length)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\x1b' && i + 1 < length && text[i + 1] == '[') {
            size_t j = i + 2;
            while (j < length && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'))
                ++j;
            if (j < length && text[j] == 'm') {
                i = j;
                continue;
            }
        }
        text[kept++] = text[i];
    }
    return kept;
}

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
    // No LF in the text column: the line would end there.
    unsigned noLf = 1;
    for (size_t i = DUMP_TEXT_COLUMN; i < FULL_LINE_LENGTH; ++i)
        noLf &= p[i] != '\n';
    if (invalid || (digits & 0xF0) || !noLf || address % DUMP_LINE_BYTES != 0)
        return false;
    line->address = address;
    line->count = DUMP_LINE_BYTES;
    line->repeats = 1;
    return true;
}

DumpLineKind ParseDumpLine(const char* text, size_t length, bool whole, DumpLineForm* form, DumpLine* line,
                           DumpSyntaxError* error, unsigned phase, bool ended)
{
    if (length == 1 && text[0] == '*')
        return DUMP_LINE_REPEAT;
    if (*form == DUMP_FORM_UNKNOWN && length > 0 && text[0] != '0')
        return ParseHeader(text, length, form, error);

    // The address, then the separator; or the line ends there, an end line.
    uint64_t address;
    size_t addressEnd;
    if (ParseAddress(text, length, &address, &addressEnd, error) == DUMP_LINE_BAD)
        return DUMP_LINE_BAD;
    line->address = address;
    line->count = 0;
    line->repeats = 0;
    if (addressEnd == length && whole)
        return DUMP_LINE_END;
    if (address % DUMP_LINE_BYTES != phase)
        return phase == 0 ? Bad(error, text, length, addressEnd - 1, EXPECTED_ALIGNED, DUMP_LINE_BYTES)
                          : Bad(error, text, length, addressEnd - 1, EXPECTED_PHASED, phase);
    const size_t hex = PastSeparator(text, length, form, addressEnd, false);
    if (hex == 0)
        return Bad(error, text, length, addressEnd, EXPECTED_AFTER_ADDRESS[*form]);

    // Where the TABs became spaces the line may end after any byte (its
    // text was spaces, which a terminal drops), but not at the end of what
    // a reader's buffer holds of a longer line, nor where a last line
    // without its line end may have been cut.
    uint32_t count;
    const bool mayEnd = *form == DUMP_FORM_SPACES && whole && ended;
    if (ParseHexColumn(text, length, hex, mayEnd, line, &count, error) == DUMP_LINE_BAD)
        return DUMP_LINE_BAD;
    if (PastSeparator(text, length, form, hex + DUMP_HEX_WIDTH, whole) == 0)
        return Bad(error, text, length, hex + DUMP_HEX_WIDTH, EXPECTED_AFTER_HEX[*form]);

    // The text column is not read.
    line->count = count;
    line->repeats = 1;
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

