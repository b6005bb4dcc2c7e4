// The dump of a byte range with its text column exact or rendered, for the
// dump job: the loop of range_writer.cpp with the exact lines, the rendered
// ones or those of a guessed encoding as its writer of lines.
#include <cstdlib>

#include "dump/stream/range_dump.h"
#include "dump/color/color_lines.h"
#include "dump/stream/range_writer.h"
#include "dump/stream/table_lines.h"
#include "dump/stream/text_lines.h"

namespace {

// The lines of a dump whose encoding is guessed from its first block,
// written by the writer of exact lines or of rendered ones once it is.
struct GuessedLines {
    DumpLinesWriter exactLines;
    DumpLinesWriter textLines;
    DumpTextTable* table;
    bool rawSjis;  // the exact text when the guess is Shift_JIS
    bool ascii;    // else rendered in printable ASCII, not UTF-8
    uint64_t end;  // of the range, as shown: a sample that reaches it was cut by it, not by the input's end
    uint64_t displayOffset;  // the shown address of the input's first byte
    bool guessed;
    bool exact;
    EncodingGuess guess;
};

// Guesses from the first block, whose slack holds the bytes a form may
// read after it.
void GuessFromFirstBlock(void* context, const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter)
{
    GuessedLines* lines = static_cast<GuessedLines*>(context);
    if (lines->guessed)
        return;
    static_assert(ENCODING_GUESS_SAMPLE <= DUMP_READ_BLOCK_SIZE, "the first block holds the sample");
    const size_t available = size + (lineAfter ? DUMP_LINE_BYTES : 0);
    const size_t sample = available < ENCODING_GUESS_SAMPLE ? available : ENCODING_GUESS_SAMPLE;
    const bool inputGoesOn = lineAfter || available > sample || address + available >= lines->end;
    lines->guess = GuessDumpEncoding(bytes, sample, address > lines->displayOffset, inputGoesOn, lines->table);
    lines->guessed = true;
    lines->exact = lines->rawSjis && lines->guess.encoding == DUMP_ENCODING_SHIFT_JIS;
    // Without the platform's mapping, ASCII, which needs none: the exact
    // bytes of another encoding, or on a terminal, are no text to show.
    if (!lines->exact && (lines->ascii || !BuildDumpTextTable(lines->guess.encoding, lines->table)))
        BuildAsciiDumpTextTable(lines->guess.encoding, lines->table);
}

const DumpLinesWriter& ChosenLines(const GuessedLines& lines)
{
    return lines.exact ? lines.exactLines : lines.textLines;
}

const char* RenderedHeader(void*)
{
    return DUMP_RENDERED_HEADER;
}

// The header of the lines chosen, or with no guess (no byte read) of those
// the exact text would have chosen.
const char* GuessedHeader(void* context)
{
    const GuessedLines* lines = static_cast<const GuessedLines*>(context);
    return (lines->guessed ? lines->exact : lines->rawSjis) ? DUMP_HEADER : DUMP_RENDERED_HEADER;
}

bool WriteGuessedLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                       uint64_t address, bool lineAfter)
{
    const DumpLinesWriter& writer = ChosenLines(*static_cast<GuessedLines*>(context));
    return writer.write(writer.context, buffer, bytes, size, address, lineAfter);
}

void PassGuessedLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    const DumpLinesWriter& writer = ChosenLines(*static_cast<GuessedLines*>(context));
    if (writer.pass)
        writer.pass(writer.context, bytes, size, lineAfter);
}

void BeginGuessedLane(void* context, void* laneContext, const unsigned char* bytes, size_t at)
{
    const GuessedLines* lines = static_cast<const GuessedLines*>(context);
    GuessedLines* lane = static_cast<GuessedLines*>(laneContext);
    lane->guessed = lines->guessed;
    lane->exact = lines->exact;
    lane->guess = lines->guess;
    const DumpLinesWriter& chosen = ChosenLines(*lines);
    if (chosen.lane->begin)
        chosen.lane->begin(chosen.context, chosen.lane->writer.context, bytes, at);
}

bool JoinGuessedLane(void* context, void*)
{
    const DumpLinesWriter& chosen = ChosenLines(*static_cast<GuessedLines*>(context));
    return !chosen.lane->join || chosen.lane->join(chosen.context, chosen.lane->writer.context);
}

// Every writer of lines a dump may use, with what each carries: a set for
// the loop's thread, and one for a second lane, which the first set's
// writers name as their second.
struct DumpWriters {
    DumpCode formatter;
    DumpCode colorWriter;
    TextLines lines;
    ColorTextLines colorLines;
    GuessedLines guessed;
    DumpLinesLane exactLane;
    DumpLinesLane textLane;
    DumpLinesLane guessedLane;
    TableLines tableLines;
    DumpLinesLane tableLane;
};

// Sets up writers for request, with lane's as their seconds when lane is
// not null; returns the writer the request asks for.
DumpLinesWriter SetUpWriters(DumpWriters* writers, const DumpBytesRequest& request, DumpWriters* lane)
{
    DumpWriters& w = *writers;
    w.formatter = FastestDumpLineFormatter();
    w.colorWriter = FastestColorLinesWriter();
    w.lines = TextLines{request.table, 0, 0, {}};
    w.colorLines.table = request.table;
    w.colorLines.state = ColorTextState{0, BYTE_KIND_OTHER};
    w.colorLines.pairKindsBuilt = request.color && request.text == DUMP_TEXT_UTF8 && request.pairKinds;
    if (w.colorLines.pairKindsBuilt)
        w.colorLines.pairKinds = *request.pairKinds;
    w.colorLines.carried.known = false;
    const size_t exactMax = (request.color ? COLOR_LINE_MAX : DUMP_LINE_MAX) + DUMP_ADDRESS_EXTRA_MAX;
    const size_t textMax = (request.color ? COLOR_TEXT_LINE_MAX : DUMP_TEXT_LINE_MAX) + DUMP_ADDRESS_EXTRA_MAX;
    const DumpLinesWriter exactWriter =
        request.color ? DumpLinesWriter{&w.colorWriter, WriteColorExactLines, nullptr, nullptr, nullptr, nullptr}
                      : DumpLinesWriter{&w.formatter, WriteExactLines, nullptr, nullptr, nullptr, nullptr};
    const DumpLinesWriter textWriter =
        request.color
            ? DumpLinesWriter{&w.colorLines, WriteColorTextLines, nullptr, PassColorTextLines, nullptr, RenderedHeader}
            : DumpLinesWriter{&w.lines, WriteTextLines, nullptr, PassTextLines, nullptr, RenderedHeader};
    const uint64_t shownEnd = request.end > UINT64_MAX - request.displayOffset ? UINT64_MAX
                                                                                : request.end + request.displayOffset;
    const bool rawSjis = request.text == DUMP_TEXT_GUESS_RAW_SJIS || request.text == DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII;
    const bool ascii = request.text == DUMP_TEXT_GUESS_ASCII || request.text == DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII;
    w.guessed = GuessedLines{exactWriter, textWriter, request.table, rawSjis, ascii,
                             shownEnd, request.displayOffset, false, false, {}};
    DumpLinesWriter guessedWriter{&w.guessed, WriteGuessedLines, GuessFromFirstBlock, PassGuessedLines, nullptr,
                                  GuessedHeader};
    if (lane) {
        SetUpWriters(lane, request, nullptr);
        w.exactLane = DumpLinesLane{lane->guessed.exactLines, exactMax, nullptr, nullptr};
        w.textLane = DumpLinesLane{lane->guessed.textLines, textMax,
                                   request.color ? BeginColorTextLane : BeginTextLane,
                                   request.color ? JoinColorTextLane : JoinTextLane};
        w.guessedLane = DumpLinesLane{DumpLinesWriter{&lane->guessed, WriteGuessedLines, nullptr, nullptr, nullptr,
                                                      nullptr},
                                      exactMax > textMax ? exactMax : textMax, BeginGuessedLane, JoinGuessedLane};
        w.guessed.exactLines.lane = &w.exactLane;
        w.guessed.textLines.lane = &w.textLane;
        guessedWriter.lane = &w.guessedLane;
    }
    if (request.text == DUMP_TEXT_TABLE) {
        w.tableLines = StartTableLines(request.charTable, request.color);
        DumpLinesWriter tableWriter{&w.tableLines, WriteTableLines, nullptr, PassTableLines, nullptr, RenderedHeader};
        if (lane) {
            const size_t tableMax = request.color ? request.charTable->colorLineMax : request.charTable->lineMax;
            w.tableLane = DumpLinesLane{DumpLinesWriter{&lane->tableLines, WriteTableLines, nullptr, nullptr, nullptr,
                                                        nullptr},
                                        tableMax + DUMP_ADDRESS_EXTRA_MAX, BeginTableLane, JoinTableLane};
            tableWriter.lane = &w.tableLane;
        }
        return tableWriter;
    }
    if (request.text == DUMP_TEXT_SJIS)
        return w.guessed.exactLines;
    if (request.text == DUMP_TEXT_UTF8)
        return w.guessed.textLines;
    return guessedWriter;
}

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, const DumpBytesRequest& request,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpWriters writers;
    DumpWriters* lane = request.secondLane ? static_cast<DumpWriters*>(malloc(sizeof(DumpWriters))) : nullptr;
    const DumpLinesWriter writer = SetUpWriters(&writers, request, lane);
    const DumpLineOptions options{request.squeeze, request.displayOffset, lane != nullptr};
    DumpRangeOutcome range = WriteRangeWith(out, in, request.start, request.end, writer, options, progress,
                                            progressContext);
    free(lane);
    return DumpBytesOutcome{range.result, range.reached - range.first, writers.guessed.guessed, writers.guessed.guess};
}

