// The dump text parser and the streaming reader: one line at a time, in a
// fixed buffer, whatever the size of the dump. Used by the reverse job and
// by the tests that read dumps back.
#include "dump_reader.h"

#include <cerrno>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define READER_HAVE_SSSE3 1
#include <tmmintrin.h>
#define READER_SSSE3 __attribute__((target("ssse3")))
#endif

namespace {

// How long a line is without its CR LF.
constexpr size_t LINE_TEXT_MAX = DUMP_LINE_MAX - DUMP_LINE_END_WIDTH;

// The messages that name a width: one text each, filled in from the layout.
const char* const EXPECTED_LINE_END = "the end of the line, which has at most %zu characters before its blanks";
const char* const EXPECTED_PADDING = "a space padding the hex column to %zu characters";
const char* const EXPECTED_ALIGNED = "0 ending the address: lines start at multiples of 0x%zX";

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

char LowerCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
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

// The common case on its own, with no branch per byte: a full line as the
// writer makes it, upper or lower case, without its line end, and no LF in
// its text column. False for anything else, which ParseDumpLine then reads
// byte by byte.
bool ParseFullLine(const char* text, DumpLine* line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned invalid = (p[0] ^ '0') | (p[1] ^ 'x') | (p[DUMP_ADDRESS_WIDTH] ^ '\t') | (p[DUMP_TEXT_COLUMN - 1] ^ '\t');
    uint32_t address = 0;
    unsigned digits = 0;
    for (size_t i = 2; i < DUMP_ADDRESS_WIDTH; ++i) {
        unsigned digit = HEX.value[p[i]];
        digits |= digit;
        address = address << 4 | (digit & 0xF);
    }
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

#ifdef READER_HAVE_SSSE3
// Shuffle indexes that gather, from the 48 bytes of the hex column and its
// TAB in three vectors, the first (high) or second (low) digit of each
// byte; 0x80 where a vector holds no such digit.
struct GatherTable {
    unsigned char index[2][3][16];  // [low][vector][byte]
    unsigned char isDigit[3][16];   // FF where the column holds a digit
    unsigned char fixed[3][16];     // the space or TAB everywhere else
};

constexpr GatherTable MakeGatherTable()
{
    GatherTable table{};
    for (int half = 0; half < 2; ++half)
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 16; ++k) {
                int at = static_cast<int>(DUMP_HEX_STEP) * k + half;
                table.index[half][v][k] = at / 16 == v ? static_cast<unsigned char>(at % 16) : 0x80;
            }
    for (int i = 0; i < static_cast<int>(DUMP_HEX_WIDTH) + 1; ++i) {
        bool digit = i % DUMP_HEX_STEP != DUMP_HEX_STEP - 1;
        table.isDigit[i / 16][i % 16] = digit ? 0xFF : 0x00;
        table.fixed[i / 16][i % 16] = digit ? 0 : i == static_cast<int>(DUMP_HEX_WIDTH) ? '\t' : ' ';
    }
    return table;
}
constexpr GatherTable GATHER = MakeGatherTable();
static_assert(DUMP_HEX_WIDTH + 1 == 48, "the hex column and its TAB are three vectors");

READER_SSSE3 inline __m128i Load(const void* p)
{
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The digit values of v, and in *valid FF where v holds a hex digit.
READER_SSSE3 inline __m128i HexValues(__m128i v, __m128i* valid)
{
    __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    __m128i l = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(l, _mm_set1_epi8(5)), l);
    *valid = _mm_or_si128(isDigit, isLetter);
    return _mm_or_si128(_mm_and_si128(isDigit, d), _mm_and_si128(isLetter, _mm_add_epi8(l, _mm_set1_epi8(10))));
}

// ParseFullLine with vectors.
READER_SSSE3 bool ParseFullLineVector(const char* text, DumpLine* line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    unsigned invalid = (p[0] ^ '0') | (p[1] ^ 'x') | (p[DUMP_ADDRESS_WIDTH] ^ '\t');
    uint32_t address = 0;
    unsigned digits = 0;
    for (size_t i = 2; i < DUMP_ADDRESS_WIDTH; ++i) {
        unsigned digit = HEX.value[p[i]];
        digits |= digit;
        address = address << 4 | (digit & 0xF);
    }

    __m128i high = _mm_setzero_si128();
    __m128i low = _mm_setzero_si128();
    int shaped = 0xFFFF;
    for (int v = 0; v < 3; ++v) {
        __m128i column = Load(p + DUMP_HEX_COLUMN + 16 * v);
        __m128i valid;
        __m128i values = HexValues(column, &valid);
        __m128i isDigit = Load(GATHER.isDigit[v]);
        __m128i good = _mm_or_si128(_mm_and_si128(isDigit, valid),
                                    _mm_andnot_si128(isDigit, _mm_cmpeq_epi8(column, Load(GATHER.fixed[v]))));
        shaped &= _mm_movemask_epi8(good);
        high = _mm_or_si128(high, _mm_shuffle_epi8(values, Load(GATHER.index[0][v])));
        low = _mm_or_si128(low, _mm_shuffle_epi8(values, Load(GATHER.index[1][v])));
    }
    __m128i textColumn = Load(p + DUMP_TEXT_COLUMN);
    __m128i forbidden = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(textColumn, _mm_setzero_si128()),
                                                  _mm_cmpeq_epi8(textColumn, _mm_set1_epi8('\r'))),
                                     _mm_cmpeq_epi8(textColumn, _mm_set1_epi8('\n')));
    if (invalid || (digits & 0xF0) || shaped != 0xFFFF || _mm_movemask_epi8(forbidden) != 0
        || address % DUMP_LINE_BYTES != 0)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line->bytes), _mm_or_si128(_mm_slli_epi16(high, 4), low));
    line->address = address;
    line->count = DUMP_LINE_BYTES;
    return true;
}
#endif

} // namespace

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

// ---- The streaming reader ------------------------------------------------

void BeginDumpReader(DumpReader* reader, DumpSource* source, DumpSink* spool)
{
    reader->source = source;
    reader->spool = spool;
    reader->lineNumber = 0;
    reader->nextAddress = 0;
    reader->begin = 0;
    reader->end = 0;
    reader->atEnd = false;
    reader->sysError = 0;
    reader->vectors = IsDumpLineFormatterAvailable(DUMP_FORMATTER_SSSE3);
}

namespace {

// Moves the unread text to the front and reads more after it. False on a
// failed read or spool write, with the status in *status.
bool Refill(DumpReader* reader, DumpTextStatus* status)
{
    if (reader->begin > 0) {
        memmove(reader->text, reader->text + reader->begin, reader->end - reader->begin);
        reader->end -= reader->begin;
        reader->begin = 0;
    }
    size_t got = 0;
    int sysError = 0;
    unsigned char* dst = reinterpret_cast<unsigned char*>(reader->text + reader->end);
    if (!reader->source->read(reader->source->context, dst, DUMP_READ_BLOCK_SIZE - reader->end, &got, &sysError)) {
        reader->sysError = sysError ? sysError : EIO;
        *status = DUMP_TEXT_READ_FAILED;
        return false;
    }
    if (got == 0)
        reader->atEnd = true;
    if (reader->spool && got > 0
        && !reader->spool->write(reader->spool->context, reader->text + reader->end, got, &sysError)) {
        reader->sysError = sysError ? sysError : EIO;
        *status = DUMP_TEXT_SPOOL_FAILED;
        return false;
    }
    reader->end += got;
    return true;
}

// The rest of a line longer than the buffer, whose first block parsed: only
// blanks may follow, then the line end. column is that of the first byte
// not yet looked at.
DumpTextStatus SkipBlanksToLineEnd(DumpReader* reader, uint64_t column, DumpSyntaxError* error)
{
    DumpTextStatus status;
    for (;;) {
        for (; reader->begin < reader->end; ++reader->begin, ++column) {
            char c = reader->text[reader->begin];
            if (c == '\n') {
                ++reader->begin;
                return DUMP_TEXT_LINE;
            }
            if (c == '\r' && reader->begin + 1 < reader->end && reader->text[reader->begin + 1] == '\n')
                continue;
            if (c == '\r' && reader->begin + 1 == reader->end && !reader->atEnd)
                break;  // its LF may come with the next block
            if (!IsBlank(c)) {
                error->column = column;
                error->found = static_cast<unsigned char>(c);
                snprintf(error->expected, sizeof error->expected, c == '\r' ? "LF after CR" : EXPECTED_LINE_END,
                         LINE_TEXT_MAX);
                if (c == '\r') {
                    ++error->column;
                    error->found = reader->begin + 1 < reader->end
                        ? static_cast<unsigned char>(reader->text[reader->begin + 1]) : DUMP_FOUND_FILE_END;
                }
                return DUMP_TEXT_MALFORMED;
            }
        }
        if (reader->atEnd) {
            error->column = column;
            error->found = DUMP_FOUND_FILE_END;
            snprintf(error->expected, sizeof error->expected, "a line end (LF or CR LF)");
            return DUMP_TEXT_MALFORMED;
        }
        if (!Refill(reader, &status))
            return status;
    }
}

} // namespace

namespace {

bool ParseCanonicalLine(const DumpReader* reader, const char* text, DumpLine* line)
{
#ifdef READER_HAVE_SSSE3
    if (reader->vectors)
        return ParseFullLineVector(text, line);
#endif
    (void)reader;
    return ParseFullLine(text, line);
}

} // namespace

DumpTextStatus ReadDumpLine(DumpReader* reader, DumpLine* line, DumpSyntaxError* error)
{
    DumpTextStatus status;
    for (;;) {
        const char* text = reader->text + reader->begin;
        size_t available = reader->end - reader->begin;

        // Most lines are full lines ending in CR LF: no need to look for
        // their end. The text column holds no LF, or the parse fails.
        if (available >= LINE_TEXT_MAX + 2 && text[LINE_TEXT_MAX] == '\r' && text[LINE_TEXT_MAX + 1] == '\n'
            && reader->lineNumber > 0 && ParseCanonicalLine(reader, text, line)
            && line->address >= reader->nextAddress) {
            ++reader->lineNumber;
            reader->begin += LINE_TEXT_MAX + 2;
            reader->nextAddress = uint64_t(line->address) + line->count;
            return DUMP_TEXT_LINE;
        }

        const char* lf = static_cast<const char*>(memchr(text, '\n', available));
        bool complete = lf != nullptr;
        size_t length = complete ? static_cast<size_t>(lf - text) : available;
        if (!complete && !reader->atEnd && !(reader->begin == 0 && available == DUMP_READ_BLOCK_SIZE)) {
            if (!Refill(reader, &status))
                return status;
            continue;
        }
        if (!complete && available == 0)
            return DUMP_TEXT_END;

        // A whole line; or the last one, without its line end; or the
        // first block of a line longer than the buffer.
        error->line = ++reader->lineNumber;
        bool longLine = !complete && !reader->atEnd;
        size_t parsed = length;
        if (complete && parsed > 0 && text[parsed - 1] == '\r')
            --parsed;
        if (longLine && text[parsed - 1] == '\r')
            --parsed;  // perhaps the CR of a CR LF
        DumpLineKind kind = ParseDumpLine(text, parsed, reader->lineNumber == 1, line, error);
        if (kind == DUMP_LINE_BAD)
            return DUMP_TEXT_MALFORMED;
        const int addressStart = static_cast<unsigned char>(text[2]);
        if (complete) {
            reader->begin += length + 1;
        } else if (longLine) {
            reader->begin += parsed;
            DumpTextStatus rest = SkipBlanksToLineEnd(reader, parsed + 1, error);
            if (rest != DUMP_TEXT_LINE)
                return rest;
        } else {
            error->column = length + 1;
            error->found = DUMP_FOUND_FILE_END;
            snprintf(error->expected, sizeof error->expected, "a line end (LF or CR LF)");
            return DUMP_TEXT_MALFORMED;
        }
        if (kind == DUMP_LINE_HEADER)
            continue;

        if (line->address < reader->nextAddress) {
            error->column = 3;
            error->found = addressStart;
            snprintf(error->expected, sizeof error->expected,
                     "an address of at least 0x%08llX, after the line before",
                     static_cast<unsigned long long>(reader->nextAddress));
            return DUMP_TEXT_MALFORMED;
        }
        reader->nextAddress = uint64_t(line->address) + line->count;
        return DUMP_TEXT_LINE;
    }
}
