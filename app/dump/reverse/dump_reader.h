// Reading dump text back into bytes: a strict parser of the lines the dump
// writes and a streaming reader over it. Used by the reverse job
// (reverse_job.h), by the tests that check the dumps, and by the reader's
// fuzz target. Portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "dump/dump.h"

// What the reader accepts: the lines the dump writes, and besides
//
//   a line end of LF alone          as well as CR LF
//   hex digits in lower case        in the address and the hex column
//   no header line                  the header is only ever the first line
//   any text column                 any bytes up to the line end, of any
//                                   length: it is not read, the hex column
//                                   is the truth (a UTF-8 rendering, an
//                                   edited text, blanks after it)
//   runs of spaces for the TABs     a dump copied from a terminal
//
// The first line decides the dump's form. In a dump with TABs each column
// is followed by one TAB, exactly as written. In a dump whose TABs became
// runs of spaces (one space or more) the hex column is the run of
// two-digit groups after the address's spaces, one space apart: it ends
// after the 16th group, or where a group is followed by two spaces or
// more; those spaces are then a short line's padding and must reach past
// the column's width of 47 characters, where the TAB's space stands. So
// the text column begins after the 16th group's space or past the
// padding, and a text that looks like hex ("AB CD") is never read as
// bytes, while a hex group mistyped or spaced apart is refused, not cut
// off. A line of that form may end after any group: its text was spaces
// that the terminal dropped.
//   SGR sequences anywhere          ESC [ digits and semicolons m, as a
//                                   coloured dump has: removed before the
//                                   line is read; columns in messages are
//                                   counted without them
//   a UTF-8 byte order mark         at the start, as an editor saves it
//   blank lines                     empty, or only spaces and TABs
//   no line end after the last line when the line is whole: its hex
//                                   column may not end early, as a cut
//                                   would leave it
//
// Data lines start at multiples of 16 (past the display offset's
// remainder, where one is set) and their addresses increase: each line
// starts at or after the end of the line before. A gap between lines is
// allowed; the reverse job fills it with zero bytes. An address has 8 to
// 16 digits, and no byte of a line lies past 0xFFFFFFFFFFFFFFFF: a line
// that ends there is the last.
//
// A squeezed dump (dump.h) has two more kinds of line:
//
//   *                   the full line before it stands again and again, up
//                       to the address of the next data or end line
//   0x and the address  an end line: the address after the last byte,
//   alone                where a run of '*' ends
//
// A '*' needs a full line of 16 bytes right before it and a line after it;
// an end line after a data line is the end of that line.

// One data line: count (1..16) bytes at address; or, from a '*', a run of
// repeats full lines of the same 16 bytes from address on.
struct DumpLine {
    uint64_t address;
    uint32_t count;
    uint64_t repeats;  // 1 for a line of the dump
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
    DUMP_LINE_REPEAT,  // '*'
    DUMP_LINE_END,     // an address alone; *line holds it, with no bytes
    DUMP_LINE_BAD,  // *error says why; its line field is left as it was
};

// How the columns of a dump are separated; the first line decides.
enum DumpLineForm {
    DUMP_FORM_UNKNOWN,  // no line read yet
    DUMP_FORM_TABS,     // one TAB after a column, as the dump writes
    DUMP_FORM_SPACES,   // each TAB turned into a run of spaces
};

// Parses one line, given without its line end (LF, or CR LF); whole is
// false when text is only the start of a longer line, which does not end
// at length. A *form still unknown allows the header and is decided by the
// line. Data lines start at addresses that leave phase over a multiple of
// 16 (a display offset's remainder). ended is false for a last line whose
// line end is missing: its hex column must then be whole, as the line may
// have been cut. Fills *line for a data line and *error for a bad one.
// Does not check the order of the addresses.
DumpLineKind ParseDumpLine(const char* text, size_t length, bool whole, DumpLineForm* form, DumpLine* line,
                           DumpSyntaxError* error, unsigned phase = 0, bool ended = true);

// ---- The streaming reader ------------------------------------------------

// The text is read in blocks of DUMP_READ_BLOCK_SIZE (dump.h); a line never
// needs more.

struct DumpReader {
    DumpSource* source;
    DumpSink* spool;      // when not null, gets a copy of every byte read

    uint64_t lineNumber;  // of the line last returned; of its '*' for a run
    uint64_t nextAddress; // where the next line may start at the earliest
    bool atTop;           // the line before ends at 2^64: no line may follow
    bool begun;           // a line other than a blank one has been read
    bool pastBom;         // a byte order mark can no longer come
    uint64_t displayOffset;  // subtracted from every address read; set after BeginDumpReader
    // A squeezed dump's '*': the bytes of the full line it may repeat, the
    // '*' read and its line, and the line after the run, returned after it.
    unsigned char previous[DUMP_LINE_BYTES];
    bool havePrevious;
    bool afterData;        // the last line read is a data line, which an end line must end
    bool repeatPending;
    uint64_t repeatLine;
    bool runReturned;      // the line last returned is a run; lineNumber goes back to queuedLineNumber
    bool queued;
    DumpLine queuedLine;
    uint64_t queuedLineNumber;
    size_t begin;         // the unread text is text[begin, end)
    size_t end;
    bool atEnd;           // read has reported the end
    int sysError;         // errno of a failed read or spool write
    DumpCode parser;      // the code that parses full lines
    DumpLineForm form;    // decided by the first line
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

// Reads up to the next data line, skipping the header; a '*' gives the run
// of lines it stands for. After anything but DUMP_TEXT_LINE the reader is
// done.
DumpTextStatus ReadDumpLine(DumpReader* reader, DumpLine* line, DumpSyntaxError* error);
