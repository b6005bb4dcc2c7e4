// Reading dump text back into bytes: a strict parser of the lines the dump
// writes and a streaming reader over it. Used by the reverse job
// (reverse_job.h), by the tests that check the dumps, and by the reader's
// fuzz target. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dump.h"

// What the reader accepts: the lines the dump writes, and besides
//
//   a line end of LF alone          as well as CR LF
//   hex digits in lower case        in the address and the hex column
//   no header line                  the header is only ever the first line
//   blanks (space, TAB) at the end  of any line
//   any text column                 up to 16 bytes, NUL and lone CR apart:
//                                   the hex column is the truth
//   SGR sequences anywhere          ESC [ digits and semicolons m, as a
//                                   coloured dump has: removed before the
//                                   line is read; columns in messages are
//                                   counted without them
//
// Data lines start at multiples of 16 and their addresses increase: each
// line starts at or after the end of the line before. A gap between lines
// is allowed; the reverse job fills it with zero bytes.

// One data line: count (1..16) bytes at address.
struct DumpLine {
    uint32_t address;
    uint32_t count;
    unsigned char bytes[DUMP_LINE_BYTES];
};

// Where a dump is out of shape, and what should have been there.
constexpr int DUMP_FOUND_LINE_END = -1;  // the line ended there
constexpr int DUMP_FOUND_FILE_END = -2;  // the file ended there, inside a line
struct DumpSyntaxError {
    uint64_t line;      // 1-based
    uint64_t column;    // 1-based, counted in bytes
    int found;          // the byte found there, or DUMP_FOUND_*
    char expected[96];  // what should have been there, as a phrase
};

// Writes "line L, column C: expected X, found Y" into dst.
void DescribeDumpSyntaxError(const DumpSyntaxError& error, char* dst, size_t size);

enum DumpLineKind {
    DUMP_LINE_DATA,
    DUMP_LINE_HEADER,
    DUMP_LINE_BAD,  // *error says why; its line field is left as it was
};

// Parses one line, given without its line end (LF, or CR LF).
// firstLine allows the header. Fills *line for a data line and *error for
// a bad one. Does not check the order of the addresses.
DumpLineKind ParseDumpLine(const char* text, size_t length, bool firstLine, DumpLine* line,
                           DumpSyntaxError* error);

// ---- The streaming reader ------------------------------------------------

// The code of the reader's parser of full lines, as the line formatter's
// (dump.h); BeginDumpReader takes the fastest.
const char* DumpLineParserName(DumpCode code);
bool IsDumpLineParserAvailable(DumpCode code);
DumpCode FastestDumpLineParser();

// The text is read in blocks of DUMP_READ_BLOCK_SIZE (dump.h); a line never
// needs more.

struct DumpReader {
    DumpSource* source;
    DumpSink* spool;      // when not null, gets a copy of every byte read

    uint64_t lineNumber;  // of the line last returned
    uint64_t nextAddress; // where the next line may start at the earliest
    size_t begin;         // the unread text is text[begin, end)
    size_t end;
    bool atEnd;           // read has reported the end
    int sysError;         // errno of a failed read or spool write
    DumpCode parser;      // the code that parses full lines
    char text[DUMP_READ_BLOCK_SIZE];
};

enum DumpTextStatus {
    DUMP_TEXT_LINE,       // *line holds the next data line
    DUMP_TEXT_END,        // no more lines
    DUMP_TEXT_MALFORMED,  // *error says where and why
    DUMP_TEXT_READ_FAILED,     // reading failed; sysError says why
    DUMP_TEXT_SPOOL_FAILED,    // writing the spool failed; sysError says why
};

// Starts reading source; the source, and the spool if given, must stay for
// as long as the reader is used. The spool is written, never flushed or
// closed.
void BeginDumpReader(DumpReader* reader, DumpSource* source, DumpSink* spool = nullptr);

// Reads up to the next data line, skipping the header. After anything but
// DUMP_TEXT_LINE the reader is done.
DumpTextStatus ReadDumpLine(DumpReader* reader, DumpLine* line, DumpSyntaxError* error);
