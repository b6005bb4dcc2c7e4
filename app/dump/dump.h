// The dump engine's common words: results and errors, sources and sinks,
// the layout of a dump line and the writer of the dump text over a byte
// range. The job that opens the files is in job/dump_job.h. Used by every part
// of the engine, its front ends and its tests; portable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "toolbase.h"
#include "dump/vector_code.h"

enum DumpError {
    DUMP_OK,
    DUMP_SAME_FILE,      // the output names the input
    DUMP_INPUT_FAILED,   // the input cannot be opened, or is a folder
    DUMP_START_UNKNOWN,  // a start counted from the end of an input that cannot tell its size
    DUMP_ADDRESS_PAST_TOP,  // with the display offset, an address shown would pass 0xFFFFFFFFFFFFFFFF
    DUMP_OUTPUT_FAILED,  // the output cannot be opened or created
    DUMP_READ_FAILED,    // reading the input failed part way
    DUMP_WRITE_FAILED,   // writing, flushing or closing the output failed
    DUMP_INPUT_CHANGED,  // the input's size changed while it was read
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

// The errno value behind a failed system call, EIO when the call left none.
int LastSystemError();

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
    // Only where the output is a file that can be written in place (the way
    // back patches and leaves gaps): null elsewhere. seek moves the next
    // write to offset; tell says how far the file has been written, also
    // after a write that failed part way.
    bool (*seek)(void* context, uint64_t offset, int* sysError);
    bool (*tell)(void* context, uint64_t* offset);
};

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
// bytes is 61 + n. An address from 2^32 on has as many digits as it needs,
// up to 16, and every column after it moves right by the digits beyond 8
// (on a terminal the TAB takes the hex column back to where it was, up to
// 13 digits). Addresses are those of the input, plus a display offset the
// front end may add.
//
// A squeezed dump writes, in place of the full lines that repeat the 16
// bytes of the line before them, one line
//
//   *  CR LF
//
// after the first of them, and ends with a line that holds the address
// after its last byte, as an address column: "0x", 8 to 16 digits, CR LF.
// Every line it shows is the line the dump without squeezing has there.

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

// A rendered line (text/, a text column read in any encoding and written
// in UTF-8) has spaces for the TABs: five after the address and one after
// the hex column, so that on a terminal its columns sit one place left of
// the exact line's and the text column starts at column 63. Its 16 bytes
// take 16 to 17 columns (a wide character cut by the line end is shown
// whole), so a line below 2^32 stays within 80 columns.
//
//   address   0                          10
//   spaces    10                         5
//   hex       DUMP_RENDERED_HEX_COLUMN   47
//   space     62                         1
//   text      DUMP_RENDERED_TEXT_COLUMN  the characters in UTF-8
constexpr size_t DUMP_RENDERED_HEX_COLUMN = DUMP_ADDRESS_WIDTH + 5;
constexpr size_t DUMP_RENDERED_TEXT_COLUMN = DUMP_RENDERED_HEX_COLUMN + DUMP_HEX_WIDTH + 1;
constexpr size_t DUMP_RENDERED_SHIFT = DUMP_RENDERED_TEXT_COLUMN - DUMP_TEXT_COLUMN;

// The widest address: 16 digits, 8 more than a line below 2^32 has.
constexpr size_t DUMP_ADDRESS_DIGITS_MAX = 16;
constexpr size_t DUMP_ADDRESS_EXTRA_MAX = DUMP_ADDRESS_DIGITS_MAX - DUMP_ADDRESS_DIGITS;
constexpr size_t DUMP_WIDE_LINE_MAX = DUMP_LINE_MAX + DUMP_ADDRESS_EXTRA_MAX;

// The line standing for a run of repeated lines, and the longest end line.
constexpr char DUMP_SQUEEZE_LINE[] = "*\r\n";
constexpr size_t DUMP_SQUEEZE_LINE_LENGTH = sizeof DUMP_SQUEEZE_LINE - 1;
constexpr size_t DUMP_END_LINE_MAX = 2 + DUMP_ADDRESS_DIGITS_MAX + DUMP_LINE_END_WIDTH;

// How many hex digits address is written with: 8 to 16.
size_t DumpAddressDigits(uint64_t address);

// Turns a line whose address column holds the low 32 bits of address into
// the line for address: the digits beyond 8 go in after "0x" and the rest
// of the line's length bytes move right. line must have room for
// DumpAddressDigits(address) - 8 more bytes; returns the new length.
size_t WidenDumpAddress(char* line, size_t length, uint64_t address);

// The end line of a squeezed dump, for the address after its last byte,
// into dst (DUMP_END_LINE_MAX bytes); returns its length.
size_t WriteDumpEndLine(char* dst, uint64_t address);

// The header line, CR LF included (DUMP_LINE_MAX bytes and a NUL); its
// titles are checked against the layout when it is compiled.
extern const char DUMP_HEADER[];
// The header of a dump of rendered lines, DUMP_LINE_MAX + DUMP_RENDERED_SHIFT
// bytes and a NUL.
extern const char DUMP_RENDERED_HEADER[];

// Formats the line for count (1..16) bytes at address into dst
// (DUMP_LINE_MAX bytes); returns its length. A count above 16 formats the
// first 16. The formatters are in lines/.
size_t WriteDumpLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address);
// (A line at 2^32 or more: WriteDumpLine with the low 32 bits, then
// WidenDumpAddress.)

// Formats lineCount full lines of 16 bytes each, the first at address, into
// dst (lineCount * DUMP_LINE_MAX bytes) with code (vector_code.h).
void WriteFullDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                        DumpCode code);

// ---- Byte ranges ----------------------------------------------------------
//
// Every range in the engine is a pair of 64-bit byte offsets, the end
// exclusive. A dump shows lines from the start rounded down to 16 and stops
// before the end, with a short last line where the end cuts one. The
// Windows program's dialog takes 32-bit addresses, so its ranges end at
// 2^32 at the latest; vellumet-dump's go on, with wider addresses from
// DUMP_WIDE_ADDRESSES on.

constexpr uint64_t DUMP_WIDE_ADDRESSES = uint64_t(1) << 32;

// The offset where the line holding offset begins.
constexpr uint64_t DumpLineStart(uint64_t offset)
{
    return offset & ~uint64_t(DUMP_LINE_BYTES - 1);
}

// The end of a range of whole lines whose addresses are below address: the
// dialog's end address and --end.
constexpr uint64_t DumpLinesBelow(uint64_t address)
{
    return address > UINT64_MAX - (DUMP_LINE_BYTES - 1) ? UINT64_MAX : DumpLineStart(address + DUMP_LINE_BYTES - 1);
}

// The bytes a dump of [start, end) reads from an input of inputSize bytes:
// from the start's line to the end or the end of the input, whichever
// comes first.
constexpr uint64_t DumpRangeBytes(uint64_t inputSize, uint64_t start, uint64_t end)
{
    const uint64_t last = end < inputSize ? end : inputSize;
    return last > DumpLineStart(start) ? last - DumpLineStart(start) : 0;
}

// The input is read in blocks of whole lines, large enough that the calls
// cost little beside the copying; the reader of dump text reads its text in
// blocks of the same size.
constexpr size_t DUMP_READ_BLOCK_SIZE = 128 * 1024;
static_assert(DUMP_READ_BLOCK_SIZE % DUMP_LINE_BYTES == 0, "blocks hold whole lines");

// ---- Writing a dump (stream/range_writer.cpp) -----------------------------

// Writes the header line and then the lines of the bytes [start, end) of in
// (see Byte ranges); nothing but the header when end is not above start.
// Leaves the sink open and unflushed. The command line's variant with its
// text renderings, squeezing and display offset is WriteDumpBytes
// (stream/range_dump.h).
DumpResult WriteDump(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end,
                     DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
