// The views of the text column read through a table of characters
// (line_views.h), plain or coloured: the lines of text/table_text_lines.h,
// and the entry a line end cuts carried into the next line.
#include "dump/stream/line_views.h"

#include "dump/stream/range_writer.h"
#include "dump/text/table_text_lines.h"

// A full line is read up to the rest of the longest key after it, within
// the block, and so is what it carries.
static_assert(DUMP_LINE_BYTES + TABLE_BYTES_AFTER_LINE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK,
              "a line's bytes are read within the block");
static_assert(CHAR_TABLE_KEY_MAX <= DUMP_VIEW_CARRY_MAX, "an entry carried is kept for a squeezed dump");
static_assert(TABLE_TEXT_LINE_MAX <= DUMP_VIEW_LINE_MAX && TABLE_COLOR_LINE_MAX <= DUMP_VIEW_LINE_MAX,
              "a line of the longest entries fits the loop's line buffer");
static_assert(TABLE_TEXT_SPARE <= DUMP_VIEW_SPARE_MAX, "so do the bytes written past it");

size_t TableViewBase::Spare() const
{
    return TABLE_TEXT_SPARE;
}

size_t TableViewBase::BatchFollowing() const
{
    return TABLE_BYTES_AFTER_LINE;
}

CarriedCharacter TableViewBase::CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const
{
    ColorTextState state{in.bytes, static_cast<ByteKind>(in.kind)};
    PassTableTextLine(line, following, &state, *text_);
    return CarriedCharacter{state.continued, state.continuedKind};
}

size_t TableLinesView::LineMax() const
{
    return text_->lineMax;
}

size_t TableLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                      size_t)
{
    return WriteTableTextLines(dst, bytes, lineCount, address, &carried_, *text_);
}

size_t TableLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                                 size_t following)
{
    char exact[DUMP_LINE_MAX];
    WriteDumpLine(exact, bytes, count, address);
    return WriteTableTextLine(dst, exact, bytes, count, following, &carried_, *text_);
}

size_t ColorTableLinesView::LineMax() const
{
    return text_->colorLineMax;
}

size_t ColorTableLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount,
                                           uint32_t address, size_t)
{
    char* end = dst;
    for (size_t k = 0; k < lineCount; ++k)
        end += WriteColorTableTextLine(end, bytes + k * DUMP_LINE_BYTES, DUMP_LINE_BYTES, TABLE_BYTES_AFTER_LINE,
                                       address + static_cast<uint32_t>(k * DUMP_LINE_BYTES), &carried_, *text_);
    return static_cast<size_t>(end - dst);
}

size_t ColorTableLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                                      size_t following)
{
    return WriteColorTableTextLine(dst, bytes, count, following, address, &carried_, *text_);
}
