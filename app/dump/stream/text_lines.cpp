// The writers of rendered lines, coloured or not, and what they carry from
// a line into the next (text_lines.h).
#include "dump/stream/text_lines.h"

#include <cstring>

namespace {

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

} // namespace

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
                                                 static_cast<uint32_t>(address), &lines->continued, *lines->table,
                                                 FastestCode(VECTOR_TEXT_LINES));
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

namespace {

// The full lines of bytes[0..size) that a squeezed dump passes over: only
// what each carries into the next line is worked out, by render(line,
// following, state) unless carried knows it already.
template <class Render>
void PassLines(CarriedLines* carried, const unsigned char* bytes, size_t size, bool lineAfter, ColorTextState* state,
               Render render)
{
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        const unsigned char* line = bytes + at;
        const size_t following = size + after - at - DUMP_LINE_BYTES;
        // Beyond the end of the dump the block holds zeros, not the input.
        const bool keyed = following >= DUMP_TEXT_BYTES_READABLE - DUMP_LINE_BYTES;
        unsigned char kind;
        if (keyed && FindCarried(*carried, line, state->continued, &state->continued, &kind)) {
            state->continuedKind = static_cast<ByteKind>(kind);
            continue;
        }
        const unsigned before = state->continued;
        render(line, following, state);
        if (keyed)
            KeepCarried(carried, line, before, state->continued, state->continuedKind);
    }
}

} // namespace

void PassTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    TextLines* lines = static_cast<TextLines*>(context);
    ColorTextState state{lines->continued, BYTE_KIND_OTHER};
    PassLines(&lines->carried, bytes, size, lineAfter, &state,
              [lines](const unsigned char* line, size_t following, ColorTextState* passed) {
                  char exact[DUMP_LINE_MAX] = {};
                  char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
                  WriteTextDumpLine(text, exact, line, DUMP_LINE_BYTES, following, &passed->continued, *lines->table);
              });
    lines->continued = state.continued;
}

void PassColorTextLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    ColorTextLines* lines = static_cast<ColorTextLines*>(context);
    PassLines(&lines->carried, bytes, size, lineAfter, &lines->state,
              [lines](const unsigned char* line, size_t following, ColorTextState* passed) {
                  char text[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
                  WriteColorTextDumpLine(text, line, DUMP_LINE_BYTES, following, 0, passed, *lines->table);
              });
}

namespace {

// The lines a second lane reads before its first, from nothing carried
// in, to learn what is: a form of four bytes at most reaches over one line
// end, and a few lines of text in any encoding mostly settle how its
// bytes pair.
constexpr size_t LANE_LINES_BEFORE = 8;

size_t LaneLinesFrom(size_t at)
{
    return at > LANE_LINES_BEFORE * DUMP_LINE_BYTES ? at - LANE_LINES_BEFORE * DUMP_LINE_BYTES : 0;
}

} // namespace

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

