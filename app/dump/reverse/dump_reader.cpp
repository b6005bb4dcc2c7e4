// The streaming reader of dump text: one line at a time, in a fixed
// buffer, whatever the size of the dump, full lines through the fastest
// parser of full lines this processor runs, the runs of a squeezed dump
// given whole. Used by the reverse job and by the tests that read dumps
// back.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dump/reverse/line_parser.h"

void BeginDumpReader(DumpReader* reader, DumpSource* source, DumpSink* spool)
{
    reader->source = source;
    reader->spool = spool;
    reader->lineNumber = 0;
    reader->nextAddress = 0;
    reader->atTop = false;
    reader->begun = false;
    reader->pastBom = false;
    reader->displayOffset = 0;
    reader->havePrevious = false;
    reader->afterData = false;
    reader->repeatPending = false;
    reader->repeatLine = 0;
    reader->runReturned = false;
    reader->queued = false;
    reader->queuedLineNumber = 0;
    reader->begin = 0;
    reader->end = 0;
    reader->atEnd = false;
    reader->sysError = 0;
    reader->parser = FastestCode(VECTOR_LINE_PARSER);
    reader->form = DUMP_FORM_UNKNOWN;
}

namespace {

const unsigned char UTF8_BOM[] = {0xEF, 0xBB, 0xBF};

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

// The rest of a line longer than the buffer, whose first block parsed: its
// text, up to the line end or the end of the file.
DumpTextStatus SkipToLineEnd(DumpReader* reader)
{
    DumpTextStatus status;
    for (;;) {
        const char* text = reader->text + reader->begin;
        const size_t available = reader->end - reader->begin;
        const char* lf = static_cast<const char*>(memchr(text, '\n', available));
        if (lf) {
            reader->begin += static_cast<size_t>(lf - text) + 1;
            return DUMP_TEXT_LINE;
        }
        reader->begin = reader->end;
        if (reader->atEnd)
            return DUMP_TEXT_LINE;
        if (!Refill(reader, &status))
            return status;
    }
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A long line whose first block the parser found out of shape at its very
// end: the byte there lies in the next block. After a run of spaces that
// reaches the end it is the first byte after the run. Where it is what
// the parser wanted, the line is refused for its length. column is that
// of the first byte not yet looked at, spaces says whether the block ended
// in a space. Fills *error; DUMP_TEXT_MALFORMED, or the failure of a read.
DumpTextStatus NameByteAfterBlock(DumpReader* reader, uint64_t column, bool spaces, DumpSyntaxError* error)
{
    DumpTextStatus status;
    for (;;) {
        const char* text = reader->text + reader->begin;
        const size_t available = reader->end - reader->begin;
        size_t i = 0;
        while (spaces && i < available && text[i] == ' ')
            ++i;
        column += i;
        reader->begin += i;
        error->column = column;
        if (i < available && !(text[i] == '\r' && i + 1 == available && !reader->atEnd)) {
            const bool lineEnd = text[i] == '\n' || (text[i] == '\r' && i + 1 < available && text[i + 1] == '\n');
            error->found = lineEnd ? DUMP_FOUND_LINE_END : static_cast<unsigned char>(text[i]);
            if (!lineEnd && (text[i] == ' ' || HEX.value[static_cast<unsigned char>(text[i])] != NOT_HEX))
                snprintf(error->expected, sizeof error->expected, "the hex column within the line's first %zu bytes",
                         DUMP_READ_BLOCK_SIZE);
            return DUMP_TEXT_MALFORMED;
        }
        if (reader->atEnd && i == available) {
            error->found = DUMP_FOUND_FILE_END;
            return DUMP_TEXT_MALFORMED;
        }
        if (!Refill(reader, &status))
            return status;
    }
}

// Skips the rest of a blank line longer than the buffer, whose first block
// the reader holds. True with the reader past it when the whole line is
// blank; false with *status the failure of a read, or DUMP_TEXT_LINE where
// it holds something else from column on: the line then stands as it did.
bool SkipLongBlankLine(DumpReader* reader, uint64_t* column, DumpTextStatus* status)
{
    *column = 1;
    for (;;) {
        const char* text = reader->text + reader->begin;
        const size_t available = reader->end - reader->begin;
        size_t i = 0;
        while (i < available && IsBlank(text[i]))
            ++i;
        *column += i;
        reader->begin += i;
        if (i < available && (text[i] == '\n' || (text[i] == '\r' && i + 1 < available && text[i + 1] == '\n'))) {
            reader->begin += text[i] == '\n' ? 1 : 2;
            return true;
        }
        if (i < available && !(text[i] == '\r' && i + 1 == available && !reader->atEnd)) {
            *status = DUMP_TEXT_LINE;
            return false;
        }
        if (reader->atEnd && i == available)
            return true;
        if (!Refill(reader, status))
            return false;
    }
}

// Most lines of a dump with TABs are full lines ending in CR LF: taken with
// no need to look for their end, when the parser of full lines takes them
// (the text column holds no LF, or it fails), they are in order and no '*'
// waits for its end.
bool TakeFullLine(DumpReader* reader, const char* text, size_t available, DumpLine* line)
{
    if (available < FULL_LINE_LENGTH + 2 || text[FULL_LINE_LENGTH] != '\r' || text[FULL_LINE_LENGTH + 1] != '\n'
        || reader->form != DUMP_FORM_TABS || reader->repeatPending || reader->atTop
        || reader->displayOffset % DUMP_LINE_BYTES != 0
        || !ChooseCode(LINE_PARSER_SSSE3, ParsePortableFullLine, reader->parser)(text, line))
        return false;
    const uint64_t address = line->address - reader->displayOffset;
    if (line->address < reader->displayOffset || address < reader->nextAddress)
        return false;
    line->address = address;
    ++reader->lineNumber;
    reader->begin += FULL_LINE_LENGTH + 2;
    reader->nextAddress = address + DUMP_LINE_BYTES;
    memcpy(reader->previous, line->bytes, DUMP_LINE_BYTES);
    reader->havePrevious = true;
    reader->afterData = true;
    reader->begun = true;
    reader->pastBom = true;
    return true;
}

DumpTextStatus Malformed(DumpSyntaxError* error, uint64_t column, int found, const char* expected,
                         unsigned long long value = 0)
{
    error->column = column;
    error->found = found;
    snprintf(error->expected, sizeof error->expected, expected, value);
    return DUMP_TEXT_MALFORMED;
}

// Takes a line parsed byte by byte: a data line when it starts at or after
// the end of the line before, an end line where that ends, a '*' after a
// full line. addressStart is the first digit of its address. Returns
// DUMP_TEXT_LINE with the line (or the run of a '*' before it) to return,
// DUMP_TEXT_END when there is none, or DUMP_TEXT_MALFORMED.
DumpTextStatus TakeLine(DumpReader* reader, DumpLineKind kind, DumpLine* line, int addressStart,
                        DumpSyntaxError* error)
{
    if (kind == DUMP_LINE_REPEAT) {
        if (!reader->havePrevious || reader->repeatPending)
            return Malformed(error, 1, '*', "a line of 16 bytes before '*', which it repeats");
        reader->repeatPending = true;
        reader->repeatLine = reader->lineNumber;
        return DUMP_TEXT_END;
    }
    if (reader->atTop)
        return Malformed(error, 1, '0', "the end of the dump: the line before ends at 0x%llX", UINT64_MAX);
    if (line->count > 0 && line->address > UINT64_MAX - (line->count - 1))
        return Malformed(error, 3, addressStart, "an address of at most 0x%llX: the line's bytes would pass "
                         "0xFFFFFFFFFFFFFFFF", UINT64_MAX - (line->count - 1));
    if (line->address < reader->displayOffset)
        return Malformed(error, 3, addressStart, "an address of at least 0x%08llX, the display offset",
                         reader->displayOffset);
    line->address -= reader->displayOffset;
    const uint64_t shownNext = reader->nextAddress + reader->displayOffset;
    if (line->address < reader->nextAddress)
        return Malformed(error, 3, addressStart, "an address of at least 0x%08llX, after the line before", shownNext);
    DumpLine run;
    bool haveRun = false;
    if (reader->repeatPending) {
        // A run ends at a data line or an end line, whole lines after the
        // line before its '*'.
        const uint64_t from = reader->nextAddress;
        if ((line->address - from) % DUMP_LINE_BYTES != 0)
            return Malformed(error, 3, addressStart, "an address a multiple of 16 bytes after 0x%08llX, ending the "
                             "run of '*'", shownNext);
        memcpy(run.bytes, reader->previous, DUMP_LINE_BYTES);
        run.count = DUMP_LINE_BYTES;
        run.address = from;
        run.repeats = (line->address - from) / DUMP_LINE_BYTES;
        haveRun = run.repeats > 0;
        reader->repeatPending = false;
    } else if (kind == DUMP_LINE_END && reader->afterData && line->address != reader->nextAddress) {
        return Malformed(error, 3, addressStart, "the address 0x%08llX, the end of the line before", shownNext);
    }
    reader->nextAddress = line->address + line->count;
    reader->atTop = line->count > 0 && reader->nextAddress == 0;
    reader->afterData = kind == DUMP_LINE_DATA;
    reader->havePrevious = kind == DUMP_LINE_DATA && line->count == DUMP_LINE_BYTES;
    if (reader->havePrevious)
        memcpy(reader->previous, line->bytes, DUMP_LINE_BYTES);
    if (haveRun) {
        // The run goes first, under its '*'; the line that ended it, a
        // data line after it.
        reader->runReturned = true;
        reader->queuedLineNumber = reader->lineNumber;
        reader->queued = kind == DUMP_LINE_DATA;
        reader->queuedLine = *line;
        *line = run;
        reader->lineNumber = reader->repeatLine;
        return DUMP_TEXT_LINE;
    }
    return kind == DUMP_LINE_DATA ? DUMP_TEXT_LINE : DUMP_TEXT_END;
}

// A data line queued behind the run of a '*' it ended goes out after the
// run: true with it in *line.
bool TakeQueuedLine(DumpReader* reader, DumpLine* line)
{
    if (!reader->runReturned)
        return false;
    reader->runReturned = false;
    reader->lineNumber = reader->queuedLineNumber;
    if (!reader->queued)
        return false;
    reader->queued = false;
    *line = reader->queuedLine;
    return true;
}

// Parses the line at text, length bytes up to its LF where it is complete,
// else up to the end of what the buffer holds, and moves the reader past
// it: a whole line; or the last one, without its line end; or the first
// block of a line longer than the buffer. DUMP_TEXT_LINE with its kind and
// the first digit of its address, else the failure.
DumpTextStatus ParseLine(DumpReader* reader, const char* text, size_t length, bool complete, DumpLine* line,
                         DumpLineKind* kind, int* addressStart, DumpSyntaxError* error)
{
    error->line = ++reader->lineNumber;
    const bool longLine = !complete && !reader->atEnd;
    size_t parsed = length;
    if (!longLine && parsed > 0 && text[parsed - 1] == '\r')
        --parsed;
    // A coloured line is read without its colours; a dump without them
    // costs one look for an ESC on the lines the parser of full lines did
    // not take.
    if (!longLine && memchr(text, '\x1b', parsed))
        parsed = StripSgrSequences(reader->text + reader->begin, parsed);
    *kind = ParseDumpLine(text, parsed, !longLine, &reader->form, line, error,
                          static_cast<unsigned>(reader->displayOffset % DUMP_LINE_BYTES), complete || longLine);
    reader->begun = true;
    if (*kind == DUMP_LINE_BAD) {
        const bool atTextEnd = error->found == DUMP_FOUND_LINE_END && error->column == parsed + 1;
        if (longLine && atTextEnd) {
            const bool spaces = text[parsed - 1] == ' ';
            reader->begin = reader->end;
            return NameByteAfterBlock(reader, parsed + 1, spaces, error);
        }
        if (!complete && atTextEnd)
            error->found = DUMP_FOUND_FILE_END;
        return DUMP_TEXT_MALFORMED;
    }
    *addressStart = parsed > 2 ? static_cast<unsigned char>(text[2]) : DUMP_FOUND_LINE_END;
    if (complete) {
        reader->begin += length + 1;
        return DUMP_TEXT_LINE;
    }
    if (!longLine) {
        reader->begin += length;
        return DUMP_TEXT_LINE;
    }
    reader->begin += parsed;
    return SkipToLineEnd(reader);
}

} // namespace

DumpTextStatus ReadDumpLine(DumpReader* reader, DumpLine* line, DumpSyntaxError* error)
{
    if (TakeQueuedLine(reader, line))
        return DUMP_TEXT_LINE;
    for (;;) {
        const char* text = reader->text + reader->begin;
        size_t available = reader->end - reader->begin;

        if (TakeFullLine(reader, text, available, line))
            return DUMP_TEXT_LINE;

        const char* lf = static_cast<const char*>(memchr(text, '\n', available));
        bool complete = lf != nullptr;
        size_t length = complete ? static_cast<size_t>(lf - text) : available;
        DumpTextStatus status;
        if (!complete && !reader->atEnd && !(reader->begin == 0 && available == DUMP_READ_BLOCK_SIZE)) {
            if (!Refill(reader, &status))
                return status;
            continue;
        }
        // A byte order mark, which an editor may put before the first line.
        if (!reader->pastBom && length >= sizeof UTF8_BOM && memcmp(text, UTF8_BOM, sizeof UTF8_BOM) == 0) {
            reader->pastBom = true;
            reader->begin += sizeof UTF8_BOM;
            continue;
        }
        reader->pastBom = true;
        // Blank lines are passed over; one longer than the buffer is read
        // on until it proves blank or holds something, which is then read
        // as the line it is.
        size_t blank = 0;
        while (blank < length && IsBlank(text[blank]))
            ++blank;
        if ((complete || length > 0) && (blank == length || (blank + 1 == length && text[blank] == '\r'))) {
            ++reader->lineNumber;
            if (complete || reader->atEnd) {
                reader->begin += complete ? length + 1 : length;
                continue;
            }
            uint64_t column;
            if (SkipLongBlankLine(reader, &column, &status))
                continue;
            if (status != DUMP_TEXT_LINE)
                return status;
            error->line = reader->lineNumber;
            return Malformed(error, column, static_cast<unsigned char>(reader->text[reader->begin]),
                             "a line end: a line that begins with spaces or TABs is blank");
        }
        if (!complete && available == 0) {
            if (!reader->repeatPending)
                return DUMP_TEXT_END;
            error->line = reader->lineNumber + 1;
            return Malformed(error, 1, DUMP_FOUND_FILE_END, "a line after '*' where its run ends");
        }

        DumpLineKind kind;
        int addressStart = DUMP_FOUND_LINE_END;
        const bool firstLine = !reader->begun;
        status = ParseLine(reader, text, length, complete, line, &kind, &addressStart, error);
        if (status != DUMP_TEXT_LINE)
            return status;
        // The header may only be the first line but for blank ones, also
        // where end lines before it left the form open.
        if (kind == DUMP_LINE_HEADER && firstLine)
            continue;
        if (kind == DUMP_LINE_HEADER)
            return Malformed(error, 1, static_cast<unsigned char>(text[0]), "\"0x\" starting an address");
        status = TakeLine(reader, kind, line, addressStart, error);
        if (status != DUMP_TEXT_END)
            return status;
    }
}
