// The dump of a byte range with its text column exact or rendered, for the
// dump job: the loop of range_writer.cpp with the exact lines, the rendered
// ones or those of a guessed encoding as its writer of lines.
#include <cstdlib>
#include <cstring>

#include "range_dump.h"
#include "color_lines.h"
#include "range_writer.h"

namespace {

// A line's rendering, for the lines a squeezed dump passes over: what is
// carried into the next line, from the bytes a line's text is read from and
// what was carried into it. A run of equal lines asks the same again and
// again, so the last line's answers are kept.
struct CarriedLines {
    bool known;
    unsigned char key[DUMP_TEXT_BYTES_READABLE];
    unsigned char carried[TEXT_FORM_MAX];  // by what came in, or CARRIED_UNKNOWN
};
constexpr unsigned char CARRIED_UNKNOWN = 0xFF;

// The rendered lines, straight into the text buffer.
struct TextLines {
    const DumpTextTable* table;
    unsigned continued;  // bytes of the next line that belong to a character shown already
    unsigned began;      // on a second lane: the continued its lines began with
    CarriedLines carried;
};

// A line of a block is read from its start to DUMP_TEXT_BYTES_READABLE
// bytes on.
static_assert(DUMP_TEXT_BYTES_READABLE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK, "a line's bytes are read within the block");

// Renders the line of bytes[0..count) (count 1..16) at address alone,
// through a buffer of its own: a line near the end of the range, one that
// would reach the end of the text buffer, which AppendDumpText then splits,
// or one at 2^32 or more, which is widened.
bool AppendTextLine(TextLines* lines, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                    uint64_t address, size_t following)
{
    char exact[DUMP_LINE_MAX];
    char text[DUMP_TEXT_LINE_MAX + DUMP_ADDRESS_EXTRA_MAX + DUMP_TEXT_SPARE];
    WriteDumpLine(exact, bytes, count, static_cast<uint32_t>(address));
    size_t length = WriteTextDumpLine(text, exact, bytes, count, following, &lines->continued, *lines->table);
    length = WidenDumpAddress(text, length, address);
    return AppendDumpText(buffer, text, length);
}

bool WriteTextLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                    uint64_t address, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    // Full lines below 2^32 with the longest form's bytes after them in the
    // dump go as many at a time as the buffer takes; the lines nearer the
    // end of the dump go alone, told how many bytes follow them, and so do
    // the lines of wider addresses.
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    size_t fullLines = DumpNarrowBytes(size, address) / DUMP_LINE_BYTES;
    while (fullLines > 0 && (fullLines * DUMP_LINE_BYTES + TEXT_FORM_MAX - 1 > size + after))
        --fullLines;
    size_t batched = fullLines;
    while (batched > 0) {
        size_t room = buffer->capacity - buffer->filled;
        size_t fit = room > DUMP_TEXT_SPARE ? (room - DUMP_TEXT_SPARE) / DUMP_TEXT_LINE_MAX : 0;
        if (fit == 0) {
            if (!AppendTextLine(lines, buffer, bytes, DUMP_LINE_BYTES, address, size + after - DUMP_LINE_BYTES))
                return false;
            fit = 1;
        } else {
            fit = fit < batched ? fit : batched;
            buffer->filled += WriteTextDumpLines(buffer->text + buffer->filled, bytes, fit,
                                                 static_cast<uint32_t>(address), &lines->continued, *lines->table);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += fit * DUMP_LINE_BYTES;
        batched -= fit;
    }
    while (size > 0) {
        size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        if (!AppendTextLine(lines, buffer, bytes, count, address, size + after - count))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}

// The full lines of bytes[0..size) that a squeezed dump passes over: only
// what each carries into the next line is worked out.
void PassTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    CarriedLines& carried = lines->carried;
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        const unsigned char* line = bytes + at;
        const size_t following = size + after - at - DUMP_LINE_BYTES;
        // Beyond the end of the dump the block holds zeros, not the input.
        const bool keyed = following >= DUMP_TEXT_BYTES_READABLE - DUMP_LINE_BYTES;
        if (keyed && carried.known && memcmp(carried.key, line, sizeof carried.key) == 0
            && carried.carried[lines->continued] != CARRIED_UNKNOWN) {
            lines->continued = carried.carried[lines->continued];
            continue;
        }
        if (keyed && !(carried.known && memcmp(carried.key, line, sizeof carried.key) == 0)) {
            memcpy(carried.key, line, sizeof carried.key);
            memset(carried.carried, CARRIED_UNKNOWN, sizeof carried.carried);
            carried.known = true;
        }
        char exact[DUMP_LINE_MAX] = {};
        char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
        const unsigned before = lines->continued;
        WriteTextDumpLine(text, exact, line, DUMP_LINE_BYTES, following, &lines->continued, *lines->table);
        if (keyed)
            carried.carried[before] = static_cast<unsigned char>(lines->continued);
    }
}

// The full lines of bytes[0..size) that a squeezed dump passes over, in
// colour: what each carries into the next line, as PassTextLines.
void PassColorTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        char text[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
        WriteColorTextDumpLine(text, bytes + at, DUMP_LINE_BYTES, size + after - at - DUMP_LINE_BYTES, 0,
                               &lines->state, *lines->table);
    }
}

// The lines of a dump whose encoding is guessed from its first block,
// written by the writer of exact lines or of rendered ones once it is.
struct GuessedLines {
    DumpLinesWriter exactLines;
    DumpLinesWriter textLines;
    DumpTextTable* table;
    bool rawSjis;  // the exact text when the guess is Shift_JIS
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
    lines->exact = (lines->rawSjis && lines->guess.encoding == DUMP_ENCODING_SHIFT_JIS)
                || !BuildDumpTextTable(lines->guess.encoding, lines->table);
}

const DumpLinesWriter& ChosenLines(const GuessedLines& lines)
{
    return lines.exact ? lines.exactLines : lines.textLines;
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

// The lines a second lane reads before its first, from nothing carried
// in, to learn what is: a form of four bytes at most reaches over one line
// end, and a few lines of text in any encoding mostly settle how its
// bytes pair.
constexpr size_t LANE_LINES_BEFORE = 8;

size_t LaneLinesFrom(size_t at)
{
    return at > LANE_LINES_BEFORE * DUMP_LINE_BYTES ? at - LANE_LINES_BEFORE * DUMP_LINE_BYTES : 0;
}

void BeginTextLane(void* context, void* laneContext, const unsigned char* bytes, size_t at)
{
    const TextLines* lines = static_cast<const TextLines*>(context);
    TextLines* lane = static_cast<TextLines*>(laneContext);
    lane->table = lines->table;
    const size_t from = LaneLinesFrom(at);
    unsigned continued = from == 0 ? lines->continued : 0;
    for (size_t line = from; line < at; line += DUMP_LINE_BYTES) {
        char exact[DUMP_LINE_MAX] = {};
        char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
        WriteTextDumpLine(text, exact, bytes + line, DUMP_LINE_BYTES, at - line, &continued, *lines->table);
    }
    lane->continued = lane->began = continued;
}

bool JoinTextLane(void* context, void* laneContext)
{
    TextLines* lines = static_cast<TextLines*>(context);
    const TextLines* lane = static_cast<const TextLines*>(laneContext);
    if (lines->continued != lane->began)
        return false;
    lines->continued = lane->continued;
    return true;
}

void BeginColorTextLane(void* context, void* laneContext, const unsigned char* bytes, size_t at)
{
    const ColorTextLines* lines = static_cast<const ColorTextLines*>(context);
    ColorTextLines* lane = static_cast<ColorTextLines*>(laneContext);
    lane->table = lines->table;
    const size_t from = LaneLinesFrom(at);
    ColorTextState state = from == 0 ? lines->state : ColorTextState{0, BYTE_KIND_OTHER};
    for (size_t line = from; line < at; line += DUMP_LINE_BYTES) {
        char text[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
        WriteColorTextDumpLine(text, bytes + line, DUMP_LINE_BYTES, at - line, 0, &state, *lines->table);
    }
    lane->state = lane->began = state;
}

bool JoinColorTextLane(void* context, void* laneContext)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    const ColorTextLines* lane = static_cast<const ColorTextLines*>(laneContext);
    // The kind of no bytes carried in is not used.
    if (lines->state.continued != lane->began.continued
        || (lane->began.continued != 0 && lines->state.continuedKind != lane->began.continuedKind))
        return false;
    lines->state = lane->state;
    return true;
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

bool JoinGuessedLane(void* context, void* laneContext)
{
    const DumpLinesWriter& chosen = ChosenLines(*static_cast<GuessedLines*>(context));
    (void)laneContext;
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
    w.colorLines.pairKindsBuilt = false;
    const size_t exactMax = (request.color ? COLOR_LINE_MAX : DUMP_LINE_MAX) + DUMP_ADDRESS_EXTRA_MAX;
    const size_t textMax = (request.color ? COLOR_TEXT_LINE_MAX : DUMP_TEXT_LINE_MAX) + DUMP_ADDRESS_EXTRA_MAX;
    const DumpLinesWriter exactWriter =
        request.color ? DumpLinesWriter{&w.colorWriter, WriteColorExactLines, nullptr, nullptr, nullptr}
                      : DumpLinesWriter{&w.formatter, WriteExactLines, nullptr, nullptr, nullptr};
    const DumpLinesWriter textWriter =
        request.color ? DumpLinesWriter{&w.colorLines, WriteColorTextLines, nullptr, PassColorTextLines, nullptr}
                      : DumpLinesWriter{&w.lines, WriteTextLines, nullptr, PassTextLines, nullptr};
    const uint64_t shownEnd = request.end > UINT64_MAX - request.displayOffset ? UINT64_MAX
                                                                                : request.end + request.displayOffset;
    w.guessed = GuessedLines{exactWriter, textWriter, request.table, request.text == DUMP_TEXT_GUESS_RAW_SJIS,
                             shownEnd, request.displayOffset, false, false, {}};
    DumpLinesWriter guessedWriter{&w.guessed, WriteGuessedLines, GuessFromFirstBlock, PassGuessedLines, nullptr};
    if (lane) {
        SetUpWriters(lane, request, nullptr);
        w.exactLane = DumpLinesLane{lane->guessed.exactLines, exactMax, nullptr, nullptr};
        w.textLane = DumpLinesLane{lane->guessed.textLines, textMax,
                                   request.color ? BeginColorTextLane : BeginTextLane,
                                   request.color ? JoinColorTextLane : JoinTextLane};
        w.guessedLane = DumpLinesLane{DumpLinesWriter{&lane->guessed, WriteGuessedLines, nullptr, nullptr, nullptr},
                                      exactMax > textMax ? exactMax : textMax, BeginGuessedLane, JoinGuessedLane};
        w.guessed.exactLines.lane = &w.exactLane;
        w.guessed.textLines.lane = &w.textLane;
        guessedWriter.lane = &w.guessedLane;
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
