// The dump of a byte range with its text column rendered as the exact
// Shift_JIS bytes or as UTF-8 for a terminal (stream/range_dump.cpp). Used
// by the dump job, the tests, the fuzz target and the benchmarks; the
// Shift_JIS rendering gives the bytes of WriteDump.
#pragma once

#include <cstdint>

#include "dump.h"
#include "utf8_renderer.h"

enum DumpTextRendering {
    DUMP_TEXT_SJIS,  // the bytes themselves, as in every dump file
    DUMP_TEXT_UTF8,  // the same characters in UTF-8; see text/utf8_renderer.cpp
};

struct DumpBytesRequest {
    uint64_t start;                // the range [start, end), as in dump.h
    uint64_t end;
    DumpTextRendering text;
    const DumpUtf8Table* utf8;     // for DUMP_TEXT_UTF8
    bool probePastEnd;             // at DUMP_ADDRESS_END, look whether the input goes on
    DumpCode renderer = FastestDumpUtf8Renderer();  // for DUMP_TEXT_UTF8; must be available
};

struct DumpBytesOutcome {
    DumpResult result;
    uint64_t bytesDumped;          // bytes shown on the data lines
    bool inputGoesOn;              // probePastEnd, the dump reached DUMP_ADDRESS_END and there is more
};

// WriteDump of the range, in either rendering of the text column: in the
// UTF-8 rendering it is rendered from the lines' bytes. Leaves the sink
// open and unflushed.
DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress = nullptr, void* progressContext = nullptr);
