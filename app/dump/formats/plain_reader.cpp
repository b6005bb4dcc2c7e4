// The plain hex reader: one table says of each byte whether it is a digit
// (its value), white space or neither.
#include "plain_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned char NOT_HEX = 0xFF;
constexpr unsigned char SPACE = 0xFE;

struct CharClasses {
    unsigned char of[256];
};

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
    r->textAt += r->end;
    r->begin = r->end = 0;
    int sysError = 0;
    size_t got = 0;
    if (!r->source->read(r->source->context, reinterpret_cast<unsigned char*>(r->text), sizeof r->text, &got,
                         &sysError)) {
        r->sysError = sysError ? sysError : EIO;
        r->failed = DUMP_TEXT_READ_FAILED;
        r->atEnd = true;
        return false;
    }
    if (got < sizeof r->text)
        r->atEnd = true;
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

} // namespace

void BeginPlainHexReader(PlainHexReader* reader, DumpSource* source, DumpSink* spool)
{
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
    uint32_t count = 0;
    int half = r->half;
    for (;;) {
        if (r->begin == r->end) {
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
            const unsigned char k = CLASSES.of[text[i]];
            if (k < 16) {
                if (half < 0) {
                    half = k;
                    r->halfLine = r->lineNumber;
                    r->halfColumn = r->textAt + i - r->lineStart + 1;
                } else {
                    line->bytes[count++] = static_cast<unsigned char>(half << 4 | k);
                    half = -1;
                }
            } else if (k == SPACE) {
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
    r->half = half;
    if (count == 0 && half >= 0) {
        SetError(error, r->halfLine, r->halfColumn + 1, DUMP_FOUND_FILE_END, "the second hex digit of a byte");
        return DUMP_TEXT_MALFORMED;
    }
    if (count == 0)
        return DUMP_TEXT_END;
    line->count = count;
    r->address += count;
    return DUMP_TEXT_LINE;
}
