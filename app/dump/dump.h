// The dump engine: the request record, the dump job that opens the files,
// and the writer of the dump text. Used by the dialog program and by the
// command-line front end; portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../../TOOLS/toolbase.h"

// Upper bound of the address up-down controls, and the default end address.
constexpr uint32_t SPIN_MAXIMUM = 0x7FFF;

// The request: which bytes of which file go into which dump file.
struct DIALOGPARAM {
    int32_t startAddress;  // rounded down to 16 by the dump; never negative from the dialog
    uint32_t endAddress;   // lines are written while their address is below this
    char inputPath[PATH_BUFFER_SIZE];
    char outputPath[PATH_BUFFER_SIZE];
};

// A new request: start 0, end SPIN_MAXIMUM, both paths empty.
void InitDialogParam(DIALOGPARAM* param);

enum DumpError {
    DUMP_OK,
    DUMP_SAME_FILE,      // the output names the input
    DUMP_INPUT_FAILED,   // the input cannot be opened, or is a folder
    DUMP_OUTPUT_FAILED,  // the output cannot be opened or created
    DUMP_READ_FAILED,    // reading the input failed part way
    DUMP_WRITE_FAILED,   // writing, flushing or closing the output failed
};

// What a dump job did; sysError is the errno value behind a failure, or 0.
struct DumpResult {
    DumpError error;
    int sysError;
};

// Called now and then during a long dump with the bytes read so far.
typedef void (*DumpProgressFunction)(void* context, uint64_t bytesDone);

// A failed result. sysError is the errno value behind it; 0 stands for EIO
// for every error the system reports, and stays 0 for DUMP_SAME_FILE.
DumpResult DumpFailure(DumpError error, int sysError);

// A short English description of error, for messages and trace lines.
const char* DescribeDumpError(DumpError error);

// True when a and b are the same text ignoring the case of ASCII letters.
bool IsSamePathName(const char* a, const char* b);

// ---- Sources and sinks --------------------------------------------------
//
// The dump reads its input from a source and writes its text to a sink:
// plain records of functions over a context. Open files are one kind
// (dump_files.h), memory another (the tests and fuzz targets). Every
// function returns false on failure and stores the errno value behind it
// in *sysError (0 when there is none).

struct DumpSource {
    void* context;
    // Reads size bytes into dst, fewer only at the end of the input; *got
    // is how many.
    bool (*read)(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError);
    // Moves to offset from the start. False when the source cannot seek (a
    // pipe); the dump then reads and drops the bytes before offset.
    bool (*seek)(void* context, uint64_t offset);
};

struct DumpSink {
    void* context;
    // Writes all size bytes.
    bool (*write)(void* context, const char* data, size_t size, int* sysError);
    // Hands what is buffered to the system.
    bool (*flush)(void* context, int* sysError);
    // Ends the output; false when something written was not kept. Called
    // once, after the last write, whatever happened before.
    bool (*close)(void* context, int* sysError);
};

// ---- The dump job (dump_job.cpp) ----------------------------------------

// Writes the dump of the request into the file it names. Refuses, before
// anything is created or truncated, an output that is the input file under
// any spelling. The input is only ever read.
// progress, if given, hears of the bytes read now and then.
DumpResult RunDumpJob(const DIALOGPARAM& param,
                      DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
// The same into an open stream (standard output); param.outputPath is not
// used. Refuses when the stream is the input file.
DumpResult RunDumpJobToStream(const DIALOGPARAM& param, FILE* out,
                              DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
// What both do once their files are open: the dump of the request from in
// into out, then out flushed and closed. A flush or close that fails is a
// write failure unless the dump had failed already; out is closed in every
// case, in is left to the caller.
DumpResult RunDumpIntoSink(const DIALOGPARAM& param, DumpSource* in, DumpSink* out,
                           DumpProgressFunction progress = nullptr, void* progressContext = nullptr);

// ---- The dump text --------------------------------------------------------
//
// One header line, then one line per 16 input bytes. The layout of a line
// is here and nowhere else: the header, the address writer, the
// formatters' vector masks, the tests and the fuzz targets derive their
// columns from these constants.
//
//   column    first byte          width
//   address   0                   10     "0x" and 8 upper-case hex digits
//   TAB       10                  1
//   hex       DUMP_HEX_COLUMN     47     16 "XX" one space apart; a short
//                                        line is padded with spaces
//   TAB       58                  1
//   text      DUMP_TEXT_COLUMN    1-16   the bytes as Shift_JIS text
//   CR LF     59 + count          2
//
// A full line is 10 + 1 + 47 + 1 + 16 + 2 = 77 bytes; a short line of n
// bytes is 61 + n.

constexpr size_t DUMP_LINE_BYTES = 16;
constexpr size_t DUMP_ADDRESS_DIGITS = 8;
constexpr size_t DUMP_ADDRESS_WIDTH = 2 + DUMP_ADDRESS_DIGITS;
constexpr size_t DUMP_HEX_COLUMN = DUMP_ADDRESS_WIDTH + 1;
constexpr size_t DUMP_HEX_STEP = 3;  // two digits and a space
constexpr size_t DUMP_HEX_WIDTH = DUMP_LINE_BYTES * DUMP_HEX_STEP - 1;
constexpr size_t DUMP_TEXT_COLUMN = DUMP_HEX_COLUMN + DUMP_HEX_WIDTH + 1;
constexpr size_t DUMP_LINE_END_WIDTH = 2;

// The length of a line of count (1..16) bytes, CR LF included.
constexpr size_t DumpLineLength(size_t count)
{
    return DUMP_TEXT_COLUMN + count + DUMP_LINE_END_WIDTH;
}

constexpr size_t DUMP_LINE_MAX = DumpLineLength(DUMP_LINE_BYTES);
static_assert(DUMP_LINE_MAX == 77, "a full dump line is 77 bytes; the golden dumps hold them");

// The header line, CR LF included (DUMP_LINE_MAX bytes and a NUL); its
// titles are checked against the layout when it is compiled.
extern const char DUMP_HEADER[];

// Formats the line for count (1..16) bytes at address into dst
// (DUMP_LINE_MAX bytes); returns its length. A count above 16 formats the
// first 16.
size_t WriteDumpLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address);

// The code a loop of the engine runs: its portable code, or its variant
// with the vector instructions of x86 processors, where the build has one
// and the processor runs it (vector_code.h). The dump takes the fastest
// available; tests and benchmarks name one. Both give the same bytes.
enum DumpCode {
    DUMP_CODE_PORTABLE,
    DUMP_CODE_VECTOR,
    DUMP_CODE_COUNT
};

// The line formatter's code: a short lower-case name ("portable", "avx2"),
// whether it runs here, and the fastest that does.
const char* DumpLineFormatterName(DumpCode code);
bool IsDumpLineFormatterAvailable(DumpCode code);
DumpCode FastestDumpLineFormatter();

// Formats lineCount full lines of 16 bytes each, the first at address, into
// dst (lineCount * DUMP_LINE_MAX bytes) with code, which must be available.
void WriteFullDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                        DumpCode code);

// ---- Writing a dump (dump_stream.cpp) ---------------------------------------

// Writes the header line.
DumpResult WriteDumpHeader(DumpSink* out);
// Writes the data lines: from start rounded down to 16, while the line's
// address is below end, ending after the line at 0xFFFFFFF0 at the latest
// and at the end of the input. Leaves the sink open and unflushed.
DumpResult WriteDumpRange(DumpSink* out, DumpSource* in, uint32_t start, uint32_t end,
                          DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
// WriteDumpHeader, then WriteDumpRange.
DumpResult WriteDump(DumpSink* out, DumpSource* in, uint32_t start, uint32_t end,
                     DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
