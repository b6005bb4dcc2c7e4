// The dump of a byte range with its text column as the exact Shift_JIS
// bytes or rendered as UTF-8 (or printable ASCII) from any encoding, for a
// terminal, squeezed or not (stream/range_dump.cpp). Used by the dump job, the tests, the fuzz target
// and the benchmarks; the exact text gives the bytes of WriteDump.
#pragma once

#include <cstdint>

#include "dump/dump.h"
#include "dump/text/encoding_guess.h"
#include "dump/text/text_renderer.h"

struct ColorPairKinds;
struct TableText;

enum DumpTextRendering {
    DUMP_TEXT_SJIS,  // the bytes themselves, as in every dump file
    DUMP_TEXT_UTF8,  // rendered with the table: in UTF-8, or ASCII; see text/text_renderer.h
    // The encoding guessed from the first bytes dumped (text/encoding_guess.h),
    // then the characters in UTF-8 (in ASCII where the platform has no
    // mapping for it); or, for DUMP_TEXT_GUESS_RAW_SJIS, the exact text when
    // the guess is Shift_JIS.
    DUMP_TEXT_GUESS_UTF8,
    DUMP_TEXT_GUESS_RAW_SJIS,
    // The same, rendered in printable ASCII (BuildAsciiDumpTextTable).
    DUMP_TEXT_GUESS_ASCII,
    DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII,
    DUMP_TEXT_TABLE,  // read through the user's table of characters (text/table_text.h)
};

// How the dump's lines are shown: the part of the dump job's request
// (job/dump_job.h) that the line loop reads, handed down as it is.
struct DumpView {
    DumpTextRendering text = DUMP_TEXT_SJIS;
    DumpTextTable* table = nullptr;  // DUMP_TEXT_UTF8: the encoding the bytes are read in; a guess: built here
    bool squeeze = false;            // a '*' for the lines that repeat the line before (dump.h)
    uint64_t displayOffset = 0;      // added to every address shown; the way back subtracts it
    bool color = false;              // coloured by the kinds of the bytes (color/color_lines.h), for a terminal
    bool secondThread = false;       // large blocks written on two threads where the machine can (stream/thread_lines.h)
    // DUMP_TEXT_UTF8 coloured: the pair kinds BuildColorPairKinds made for
    // table, from a caller that dumps with one table many times; null: built
    // with the first lines.
    const ColorPairKinds* pairKinds = nullptr;
    const TableText* charTable = nullptr;  // DUMP_TEXT_TABLE: the table the text column is read through
};

struct DumpBytesOutcome {
    DumpResult result;
    uint64_t bytesDumped;          // bytes shown on the data lines
    bool guessed;                  // a guess was asked for and made (there were bytes to dump)
    EncodingGuess guess;
};

// WriteDump of the bytes [start, end) of in (see Byte ranges in dump.h),
// shown as view says: in the UTF-8 rendering the text column is rendered
// from the lines' bytes. Leaves the sink open and unflushed.
DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end, const DumpView& view,
                                DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
