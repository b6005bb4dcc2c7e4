// Reading plain hex back into bytes: two hex digits a byte, in either case,
// white space anywhere (also between the two digits of a byte), any line
// ends. An odd last digit or any other character is refused with its line
// and column. The bytes come as the dump reader's lines of up to 16 bytes
// from address 0 on, for the reverse job. Portable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/reverse/dump_reader.h"

struct PlainHexReader {
    DumpSource* source;
    DumpSink* spool;      // when not null, gets a copy of every byte read
    uint64_t lineNumber;  // 1-based, of the text line where the last line returned ended
    uint64_t lineStart;   // offset in the text of that line's first byte
    uint64_t textAt;      // offset in the text of text[0]
    uint64_t address;     // of the next byte
    int half;             // the first digit of a byte, or -1
    uint64_t halfLine;    // where that digit stands
    uint64_t halfColumn;
    size_t begin;         // the unread text is text[begin, end)
    size_t end;
    bool atEnd;
    int sysError;
    DumpTextStatus failed;  // DUMP_TEXT_END, or the failure that ended the reading
    char text[DUMP_READ_BLOCK_SIZE];
};

void BeginPlainHexReader(PlainHexReader* reader, DumpSource* source, DumpSink* spool = nullptr);

// The next up to 16 bytes, as ReadDumpLine gives them (repeats 1).
DumpTextStatus ReadPlainHexLine(PlainHexReader* reader, DumpLine* line, DumpSyntaxError* error);
