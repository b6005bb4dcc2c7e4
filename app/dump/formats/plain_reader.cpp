// The plain hex reader: one table says of each byte whether it is a digit
// (its value), white space or neither.
#include "dump/formats/plain_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Both sit above 15, so any class below 16 is a digit's value.
constexpr unsigned char NOT_HEX = 0xFF;
constexpr unsigned char SPACE = 0xFE;

struct CharClasses {
    unsigned char of[256];
};

// Maps '7' to 7, both 'c' and 'C' to 12, the six ASCII white-space characters to SPACE, and every
// other byte to NOT_HEX.
CharClasses MakeCharClasses()
{
    CharClasses c;
    memset(c.of, NOT_HEX, sizeof c.of);
    for (unsigned d = 0; d < 10; ++d)
        c.of['0' + d] = static_cast<unsigned char>(d);
    for (unsigned d = 0; d < 6; ++d) {
        c.of['a' + d] = static_cast<unsigned char>(10 + d);
        c.of['A' + d] = static_cast<unsigned char>(10 + d);
    }
    for (const char* s = " \t\n\r\v\f"; *s; ++s)
        c.of[static_cast<unsigned char>(*s)] = SPACE;
    return c;
}

const CharClasses CLASSES = MakeCharClasses();

void SetError(DumpSyntaxError* error, uint64_t line, uint64_t column, int found, const char* expected)
{
    error->line = line;
    error->column = column;
    error->found = found;
    snprintf(error->expected, sizeof error->expected, "%s", expected);
}

// Refills the text; false at the end or on a failure (sysError set).
bool Refill(PlainHexReader* r)
{
    if (r->atEnd)
        return false;
    // textAt becomes the whole text's offset of the buffer's first byte, from which reported
    // columns are counted.
    r->textAt += r->end;
    r->begin = r->end = 0;
    int sysError = 0;
    size_t got = 0;
    if (!r->source->read(r->source->context, reinterpret_cast<unsigned char*>(r->text), sizeof r->text, &got,
                         &sysError)) {
        // A failure with no system code gets EIO, so the caller always has one.
        r->sysError = sysError ? sysError : EIO;
        r->failed = DUMP_TEXT_READ_FAILED;
        r->atEnd = true;
        return false;
    }
    if (got < sizeof r->text)
        r->atEnd = true;
    // Each chunk goes to the spool before it is parsed; on a spool failure end stays 0, so none of
    // that chunk is parsed.
    if (got > 0 && r->spool && !r->spool->write(r->spool->context, r->text, got, &sysError)) {
        r->sysError = sysError ? sysError : EIO;
        r->failed = DUMP_TEXT_SPOOL_FAILED;
        r->atEnd = true;
        r->end = 0;
        return false;
    }
    r->end = got;
    return got > 0;
}

// Decodes the 16 characters at text as 8 bytes and returns how many of
// them, from the first, are hex digits; bytes past those are garbage.
unsigned DecodeSixteen(const unsigned char* text, unsigned char* bytes)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                        _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
    // OR with 0x20 folds 'A'-'F' onto 'a'-'f', so one range test finds letters of either case.
    const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                         _mm_cmplt_epi8(lower, _mm_set1_epi8('f' + 1)));
    // Bit j of valid is set when character j is a hex digit, and ctz of its inverse is the length
    // of the leading run of digits.
    const unsigned valid = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, letter)));
    const __m128i nibbles = _mm_or_si128(_mm_and_si128(digit, _mm_sub_epi8(v, _mm_set1_epi8('0'))),
                                         _mm_and_si128(letter, _mm_sub_epi8(lower, _mm_set1_epi8('a' - 10))));
    // In each 16-bit lane the first character's nibble is the low byte; it is shifted up and
    // joined with the second, so "a7" gives lane 0x070A and byte 0xA7.
    const __m128i high = _mm_slli_epi16(_mm_and_si128(nibbles, _mm_set1_epi16(0x00FF)), 4);
    const __m128i low = _mm_srli_epi16(nibbles, 8);
    const __m128i packed = _mm_packus_epi16(_mm_and_si128(_mm_or_si128(high, low), _mm_set1_epi16(0x00FF)),
                                            _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes), packed);
    return valid == 0xFFFF ? 16 : static_cast<unsigned>(__builtin_ctz(~valid));
#else
    unsigned n = 0;
    for (; n < 16; ++n) {
        const unsigned char k = CLASSES.of[text[n]];
        if (k >= 16)
            break;
        if (n % 2)
            bytes[n / 2] = static_cast<unsigned char>(CLASSES.of[text[n - 1]] << 4 | k);
    }
    return n;
#endif
}

} // namespace

void BeginPlainHexReader(PlainHexReader* reader, DumpSource* source, DumpSink* spool)
{
    // Clears every field before text and leaves the large text buffer as it is, which holds only
    // while text is the struct's last member.
    memset(static_cast<void*>(reader), 0, sizeof *reader - sizeof reader->text);
    reader->source = source;
    reader->spool = spool;
    reader->lineNumber = 1;
    reader->half = -1;
    reader->failed = DUMP_TEXT_END;
}

DumpTextStatus ReadPlainHexLine(PlainHexReader* r, DumpLine* line, DumpSyntaxError* error)
{
    line->address = r->address;
    line->repeats = 1;
    // A whole line from 32 digits in a row, the common case.
    if (r->half < 0 && r->end - r->begin >= 32) {
        const unsigned char* text = reinterpret_cast<const unsigned char*>(r->text) + r->begin;
        if (DecodeSixteen(text, line->bytes) == 16 && DecodeSixteen(text + 16, line->bytes + 8) == 16) {
            r->begin += 32;
            line->count = DUMP_LINE_BYTES;
            r->address += DUMP_LINE_BYTES;
            return DUMP_TEXT_LINE;
        }
    }
    uint32_t count = 0;
    int half = r->half;
    // The line's bytes, with room for a whole decoded group past its end.
    unsigned char bytes[DUMP_LINE_BYTES + 8] = {};
    for (;;) {
        if (r->begin == r->end) {
            // A read or spool failure is returned at once, dropping bytes gathered in this call;
            // at the clean end a part-filled line is returned.
            if (!Refill(r)) {
                if (r->failed != DUMP_TEXT_END)
                    return r->failed;
                break;
            }
        }
        const unsigned char* text = reinterpret_cast<const unsigned char*>(r->text);
        size_t i = r->begin;
        const size_t end = r->end;
        while (i < end && count < DUMP_LINE_BYTES) {
            // Runs of digits up to eight bytes at a time.
            if (half < 0 && end - i >= 16) {
                size_t pairs = DecodeSixteen(text + i, bytes + count) / 2;
                // Clamped so the line never passes DUMP_LINE_BYTES; digits decoded past that are
                // not consumed and are decoded again next call.
                if (pairs > DUMP_LINE_BYTES - count)
                    pairs = DUMP_LINE_BYTES - count;
                if (pairs > 0) {
                    count += static_cast<uint32_t>(pairs);
                    i += 2 * pairs;
                    continue;
                }
            }
            const unsigned char k = CLASSES.of[text[i]];
            if (k < 16) {
                if (half < 0) {
                    half = k;
                    // The lone digit's place is kept for the error reported if the text ends
                    // before its partner.
                    r->halfLine = r->lineNumber;
                    r->halfColumn = r->textAt + i - r->lineStart + 1;
                } else {
                    bytes[count++] = static_cast<unsigned char>(half << 4 | k);
                    half = -1;
                }
            } else if (k == SPACE) {
                // White space may sit anywhere, even between a byte's two digits; only a newline
                // moves the reported line and column.
                if (text[i] == '\n') {
                    ++r->lineNumber;
                    r->lineStart = r->textAt + i + 1;
                }
            } else {
                SetError(error, r->lineNumber, r->textAt + i - r->lineStart + 1, text[i],
                         "a hex digit or white space");
                return DUMP_TEXT_MALFORMED;
            }
            ++i;
        }
        r->begin = i;
        if (count == DUMP_LINE_BYTES)
            break;
    }
    // A waiting digit carries into the next call, so a byte may be split across calls and refills.
    r->half = half;
    // The lone digit is an error only when no bytes were read, reported one column past it;
    // otherwise this line is returned and the next call reports it.
    if (count == 0 && half >= 0) {
        SetError(error, r->halfLine, r->halfColumn + 1, DUMP_FOUND_FILE_END, "the second hex digit of a byte");
        return DUMP_TEXT_MALFORMED;
    }
    if (count == 0)
        return DUMP_TEXT_END;
    // All DUMP_LINE_BYTES are copied, zeros from the initializer past count.
    memcpy(line->bytes, bytes, DUMP_LINE_BYTES);
    line->count = count;
    r->address += count;
    return DUMP_TEXT_LINE;
}
