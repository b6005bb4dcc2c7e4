// The streaming reader of dump text: one line at a time, in a fixed
// buffer, whatever the size of the dump, full lines through the fastest
// parser of full lines this processor runs, the runs of a squeezed dump
// given whole. Used by the reverse job and by the tests that read dumps
// back.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "line_parser.h"

const char* DumpLineParserName(DumpCode code)
{
    return VectorCodeName(VECTOR_LINE_PARSER, code);
}

bool IsDumpLineParserAvailable(DumpCode code)
{
    return VectorCodeRuns(VECTOR_LINE_PARSER, code);
}

DumpCode FastestDumpLineParser()
{
    return FastestVectorCode(VECTOR_LINE_PARSER);
}

void BeginDumpReader(DumpReader* reader, DumpSource* source, DumpSink* spool)
{
    reader->source = source;
    reader->spool = spool;
    reader->lineNumber = 0;
    reader->nextAddress = 0;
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
    reader->parser = FastestDumpLineParser();
    reader->form = DUMP_FORM_UNKNOWN;
}

namespace {

// The file ends at column, inside a line.
DumpTextStatus MissingLineEnd(DumpSyntaxError* error, uint64_t column)
{
    error->column = column;
    error->found = DUMP_FOUND_FILE_END;
    snprintf(error->expected, sizeof error->expected, "a line end (LF or CR LF)");
    return DUMP_TEXT_MALFORMED;
}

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
// text, up to the line end. column is that of the first byte not yet
// looked at.
DumpTextStatus SkipToLineEnd(DumpReader* reader, uint64_t column, DumpSyntaxError* error)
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
        column += available;
        if (reader->atEnd)
            return MissingLineEnd(error, column);
        if (!Refill(reader, &status))
            return status;
    }
}

// Most lines of a dump with TABs are full lines ending in CR LF: taken with
// no need to look for their end, when the parser of full lines takes them
// (the text column holds no LF, or it fails), they are in order and no '*'
// waits for its end.
bool TakeFullLine(DumpReader* reader, const char* text, size_t available, DumpLine* line)
{
    if (available < FULL_LINE_LENGTH + 2 || text[FULL_LINE_LENGTH] != '\r' || text[FULL_LINE_LENGTH + 1] != '\n'
        || reader->form != DUMP_FORM_TABS || reader->repeatPending
        || !ChooseCode(VECTOR_LINE_PARSER, ParsePortableFullLine, reader->parser)(text, line))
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
    if (complete && parsed > 0 && text[parsed - 1] == '\r')
        --parsed;
    // A coloured line is read without its colours; a dump without them
    // costs one look for an ESC on the lines the parser of full lines did
    // not take.
    if (!longLine && memchr(text, '\x1b', parsed))
        parsed = StripSgrSequences(reader->text + reader->begin, parsed);
    *kind = ParseDumpLine(text, parsed, !longLine, &reader->form, line, error);
    if (*kind == DUMP_LINE_BAD)
        return DUMP_TEXT_MALFORMED;
    *addressStart = parsed > 2 ? static_cast<unsigned char>(text[2]) : DUMP_FOUND_LINE_END;
    if (complete) {
        reader->begin += length + 1;
        return DUMP_TEXT_LINE;
    }
    if (!longLine)
        return MissingLineEnd(error, length + 1);
    reader->begin += parsed;
    return SkipToLineEnd(reader, parsed + 1, error);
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
        if (!complete && available == 0) {
            if (!reader->repeatPending)
                return DUMP_TEXT_END;
            error->line = reader->lineNumber + 1;
            return Malformed(error, 1, DUMP_FOUND_FILE_END, "a line after '*' where its run ends");
        }

        DumpLineKind kind;
        int addressStart;
        status = ParseLine(reader, text, length, complete, line, &kind, &addressStart, error);
        if (status != DUMP_TEXT_LINE)
            return status;
        // The header may only be the first line, also where end lines
        // before it left the form open.
        if (kind == DUMP_LINE_HEADER && error->line == 1)
            continue;
        if (kind == DUMP_LINE_HEADER)
            return Malformed(error, 1, static_cast<unsigned char>(text[0]), "\"0x\" starting an address");
        status = TakeLine(reader, kind, line, addressStart, error);
        if (status != DUMP_TEXT_END)
            return status;
    }
}
