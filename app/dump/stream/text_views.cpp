// The views of the rendered text column (line_views.h), plain or coloured:
// the lines of text/text_renderer.h, and what each carries into the next.
#include "dump/stream/line_views.h"

#include "dump/stream/range_writer.h"

// A line of a block is read from its start to DUMP_TEXT_BYTES_READABLE
// bytes on.
static_assert(DUMP_TEXT_BYTES_READABLE <= DUMP_LINE_BYTES + DUMP_BLOCK_SLACK, "a line's bytes are read within the block");

// Writes lineCount full lines in one call; continued_ goes in and out by pointer, so a character
// left unfinished at the end of one call is continued by the next call or WriteLine.
size_t TextLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                     size_t)
{
    return WriteTextDumpLines(dst, bytes, lineCount, address, &continued_, *table_, writer_);
}

size_t TextLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                                size_t following)
{
    // The plain dump line for these bytes is written into exact first and handed to
    // WriteTextDumpLine, which writes the text line into dst.
    char exact[DUMP_LINE_MAX];
    WriteDumpLine(exact, bytes, count, address);
    return WriteTextDumpLine(dst, exact, bytes, count, following, &continued_, *table_);
}

// Renders the line into scratch buffers that are then dropped, to learn only the continued count
// it leaves for the next line; the kind comes back as it came in, since the plain text keeps none.
CarriedCharacter TextLinesView::CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const
{
    // Zero-filled rather than written by WriteDumpLine, since no text from this call is kept.
    char exact[DUMP_LINE_MAX] = {};
    char text[DUMP_TEXT_LINE_MAX + DUMP_TEXT_SPARE];
    unsigned continued = in.bytes;
    WriteTextDumpLine(text, exact, line, DUMP_LINE_BYTES, following, &continued, *table_);
    return CarriedCharacter{continued, in.kind};
}

// With no pair kinds given, they are built by PairKinds on first use rather than here.
ColorTextLinesView::ColorTextLinesView(const DumpTextTable* table, const ColorPairKinds* pairKinds)
    : table_(table), pairKindsBuilt_(pairKinds != nullptr)
{
    if (pairKinds)
        pairKinds_ = *pairKinds;
}

const ColorPairKinds& ColorTextLinesView::PairKinds()
{
    if (!pairKindsBuilt_) {
        BuildColorPairKinds(*table_, &pairKinds_);
        pairKindsBuilt_ = true;
    }
    return pairKinds_;
}

size_t ColorTextLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount,
                                          uint32_t address, size_t following)
{
    const ColorPairKinds& pairKinds = PairKinds();
    char* end = dst;
    for (size_t n = 0; n < lineCount; ++n) {
        // Bytes after line n: those after the batch plus its later lines, e.g. lineCount 3, n 0
        // gives following + 2 * DUMP_LINE_BYTES.
        const size_t after = following + (lineCount - 1 - n) * DUMP_LINE_BYTES;
        end += WriteColorTextDumpLine(end, bytes + n * DUMP_LINE_BYTES, DUMP_LINE_BYTES, after,
                                      address + static_cast<uint32_t>(n * DUMP_LINE_BYTES), &state_, *table_,
                                      nullptr, &pairKinds);
    }
    return static_cast<size_t>(end - dst);
}

size_t ColorTextLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                                     size_t following)
{
    return WriteColorTextDumpLine(dst, bytes, count, following, address, &state_, *table_, nullptr, &PairKinds());
}

CarriedCharacter ColorTextLinesView::CarryOver(const unsigned char* line, size_t following,
                                               CarriedCharacter in) const
{
    char text[COLOR_TEXT_LINE_MAX + COLOR_LINE_SPARE];
    // A local copy of the carried state, so this const method leaves state_ as it is; the address
    // is 0 because the text is dropped.
    ColorTextState state{in.bytes, static_cast<ByteKind>(in.kind)};
    WriteColorTextDumpLine(text, line, DUMP_LINE_BYTES, following, 0, &state, *table_);
    return CarriedCharacter{state.continued, state.continuedKind};
}
