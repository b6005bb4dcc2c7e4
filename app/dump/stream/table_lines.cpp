// The writer of lines read through a table of characters, and what it
// carries from a line into the next (table_lines.h).
#include "dump/stream/table_lines.h"

#include <cstring>

namespace {

static_assert(DUMP_LINE_BYTES + TABLE_BYTES_AFTER_LINE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK,
              "a line's bytes are read within the block");
static_assert(TABLE_COLOR_LINE_MAX >= TABLE_TEXT_LINE_MAX, "a line's buffer takes either");

// Writes the line of bytes[0..count) (count 1..16) at address alone,
// through a buffer of its own: a line near the end of the range, one that
// would reach the end of the text buffer, or one at 2^32 or more, which is
// widened.
bool AppendTableLine(TableLines* lines, DumpTextBuffer* buffer, const unsigned char* bytes, size_t count,
                     uint64_t address, size_t following)
{
    char text[TABLE_COLOR_LINE_MAX + DUMP_ADDRESS_EXTRA_MAX + TABLE_TEXT_SPARE];
    size_t length;
    if (lines->color) {
        length = WriteColorTableTextLine(text, bytes, count, following, static_cast<uint32_t>(address),
                                         &lines->carried, *lines->text);
    } else {
        char exact[DUMP_LINE_MAX];
        WriteDumpLine(exact, bytes, count, static_cast<uint32_t>(address));
        length = WriteTableTextLine(text, exact, bytes, count, following, &lines->carried, *lines->text);
    }
    length = WidenDumpAddress(text, length, address);
    return AppendDumpText(buffer, text, length);
}

size_t LineMax(const TableLines& lines)
{
    return lines.color ? lines.text->colorLineMax : lines.text->lineMax;
}

// What the full line at bytes, with following bytes of the dump after it,
// carries on from what lines carry now.
void PassLine(TableLines* lines, const unsigned char* bytes, size_t following)
{
    // Beyond the end of the dump the block holds zeros, not the input.
    const bool keyed = following >= TABLE_BYTES_AFTER_LINE;
    if (keyed && lines->passedKnown && lines->passedIn.continued == lines->carried.continued
        && memcmp(lines->passedBytes, bytes, sizeof lines->passedBytes) == 0) {
        lines->carried = lines->passedOut;
        return;
    }
    const ColorTextState in = lines->carried;
    PassTableTextLine(bytes, following, &lines->carried, *lines->text);
    if (keyed) {
        lines->passedKnown = true;
        memcpy(lines->passedBytes, bytes, sizeof lines->passedBytes);
        lines->passedIn = in;
        lines->passedOut = lines->carried;
    }
}

// The lines a second lane reads before its first, from nothing carried in,
// to learn what is: a key of eight bytes at most reaches over one line end.
constexpr size_t LANE_LINES_BEFORE = 8;

} // namespace

TableLines StartTableLines(const TableText* text, bool color)
{
    TableLines lines{};
    lines.text = text;
    lines.color = color;
    lines.carried = lines.began = lines.passedIn = lines.passedOut = ColorTextState{0, BYTE_KIND_OTHER};
    return lines;
}

bool WriteTableLines(void* context, DumpTextBuffer* buffer, const unsigned char* bytes, size_t size,
                     uint64_t address, bool lineAfter)
{
    TableLines* lines = static_cast<TableLines*>(context);
    // Full lines below 2^32 with the longest key's bytes after them in the
    // dump go as many at a time as the buffer takes; the lines nearer the
    // end of the dump go alone, told how many bytes follow them, and so do
    // the lines of wider addresses.
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    const size_t lineMax = LineMax(*lines);
    size_t fullLines = DumpNarrowBytes(size, address) / DUMP_LINE_BYTES;
    while (fullLines > 0 && fullLines * DUMP_LINE_BYTES + TABLE_BYTES_AFTER_LINE > size + after)
        --fullLines;
    size_t batched = fullLines;
    while (batched > 0) {
        const size_t room = buffer->capacity - buffer->filled;
        size_t fit = room > TABLE_TEXT_SPARE ? (room - TABLE_TEXT_SPARE) / lineMax : 0;
        if (fit == 0) {
            if (!AppendTableLine(lines, buffer, bytes, DUMP_LINE_BYTES, address, size + after - DUMP_LINE_BYTES))
                return false;
            fit = 1;
        } else {
            fit = fit < batched ? fit : batched;
            buffer->filled += WriteTableTextLines(buffer->text + buffer->filled, bytes, fit,
                                                  static_cast<uint32_t>(address), &lines->carried, *lines->text,
                                                  lines->color);
        }
        bytes += fit * DUMP_LINE_BYTES;
        size -= fit * DUMP_LINE_BYTES;
        address += fit * DUMP_LINE_BYTES;
        batched -= fit;
    }
    while (size > 0) {
        const size_t count = size < DUMP_LINE_BYTES ? size : DUMP_LINE_BYTES;
        if (!AppendTableLine(lines, buffer, bytes, count, address, size + after - count))
            return false;
        bytes += count;
        size -= count;
        address += count;
    }
    return true;
}

void PassTableLines(void* context, const unsigned char* bytes, size_t size, bool lineAfter)
{
    TableLines* lines = static_cast<TableLines*>(context);
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES)
        PassLine(lines, bytes + at, size + after - at - DUMP_LINE_BYTES);
}

void BeginTableLane(void* context, void* laneContext, const unsigned char* bytes, size_t at)
{
    const TableLines* lines = static_cast<const TableLines*>(context);
    TableLines* lane = static_cast<TableLines*>(laneContext);
    *lane = StartTableLines(lines->text, lines->color);
    const size_t from = at > LANE_LINES_BEFORE * DUMP_LINE_BYTES ? at - LANE_LINES_BEFORE * DUMP_LINE_BYTES : 0;
    if (from == 0)
        lane->carried = lines->carried;
    // The lane's own lines follow those before at in the dump.
    for (size_t line = from; line < at; line += DUMP_LINE_BYTES)
        PassTableTextLine(bytes + line, at - line, &lane->carried, *lines->text);
    lane->began = lane->carried;
}

bool JoinTableLane(void* context, void* laneContext)
{
    TableLines* lines = static_cast<TableLines*>(context);
    const TableLines* lane = static_cast<const TableLines*>(laneContext);
    // The kind of no bytes carried in is not used, nor in plain lines.
    if (lines->carried.continued != lane->began.continued
        || (lines->color && lane->began.continued != 0 && lines->carried.continuedKind != lane->began.continuedKind))
        return false;
    lines->carried = lane->carried;
    return true;
}
