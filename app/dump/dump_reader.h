// Reading dump text back into bytes: a strict parser of the lines the dump
// writes, a streaming reader over it, and the reverse job that writes the
// bytes into a new file or patches them into an existing one. Used by
// vellumet-dump --reverse, by the tests that check the dumps, and by the
// reader's fuzz target. Portable.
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

// The text is read in blocks of this size; a line never needs more.
constexpr size_t DUMP_READER_BUFFER_SIZE = 128 * 1024;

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
    char text[DUMP_READER_BUFFER_SIZE];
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

// ---- The reverse job -----------------------------------------------------

enum ReverseError {
    REVERSE_OK,
    REVERSE_SAME_FILE,       // the output names the dump
    REVERSE_DUMP_FAILED,     // the dump cannot be opened, or is a folder
    REVERSE_READ_FAILED,     // reading the dump failed
    REVERSE_SPOOL_FAILED,    // the temporary copy of a piped dump failed
    REVERSE_MALFORMED,       // the dump is out of shape; see syntax
    REVERSE_PAST_END,        // --patch: a line lies past the output's end; see syntax
    REVERSE_OUTPUT_FAILED,   // the output cannot be opened, created or sized
    REVERSE_WRITE_FAILED,    // writing the output failed part way
    REVERSE_DUMP_CHANGED,    // the dump changed between checking and applying it
};

struct ReverseRequest {
    const char* dumpPath;    // null or "-": standard input
    const char* outputPath;  // null or "-": the stream given to the job
    bool patch;              // write at the lines' addresses into an existing output
    bool grow;               // with patch: lines may reach past the output's end
};

struct ReverseResult {
    ReverseError error;
    int sysError;             // errno behind a failure, or 0
    DumpSyntaxError syntax;   // for REVERSE_MALFORMED; its line for REVERSE_PAST_END
    uint64_t outputSize;      // for REVERSE_PAST_END: the output's size
    DumpLine pastEnd;         // for REVERSE_PAST_END: the line that reaches past it
    uint64_t linesChecked;    // data lines in the dump
    uint64_t linesApplied;    // data lines whose bytes reached the output
    bool outputTouched;       // the output was created, emptied or written to
};

// Hears of a gap before the data line lineNumber: the bytes [from, to) of
// the output, counted as written, are filled with zeros.
typedef void (*ReverseGapFunction)(void* context, uint64_t lineNumber, uint64_t from, uint64_t to);

// Writes the bytes of a dump. The whole dump is read and checked before the
// output is created, truncated or changed; a dump that cannot be read twice
// (standard input, a pipe) is copied to a temporary file as it is checked.
// Without patch, the output gets the lines' bytes from the first line's
// address on, gaps filled with zeros; with patch, each line's bytes go to
// its address in the existing output, and no other byte changes. An output
// that is the dump under any name is refused before anything is written.
// out is used when the request names no output (standard output).
ReverseResult RunReverseJob(const ReverseRequest& request, FILE* out,
                            ReverseGapFunction gap = nullptr, void* gapContext = nullptr);

const char* DescribeReverseError(ReverseError error);
