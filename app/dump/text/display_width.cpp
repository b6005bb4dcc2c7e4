// The table of display widths, expanded from the runs of display_widths.inc.
#include "dump/text/display_width.h"

#include <cstring>

namespace {

struct WidthRun {
    uint32_t first;
    unsigned char width;
};

const WidthRun WIDTH_RUNS[] = {
#include "dump/text/display_widths.inc"
};

// The widths of the Basic Multilingual Plane again, four to a byte.
void FillBmpQuarters(DisplayWidthTable* table)
{
    memset(table->bmpQuarters, 0, sizeof table->bmpQuarters);
    for (uint32_t c = 0; c < BMP_CODE_POINTS; ++c)
        table->bmpQuarters[c / 4] |= static_cast<unsigned char>(DisplayWidth(*table, c) << (2 * (c % 4)));
}

} // namespace

void BuildDisplayWidths(DisplayWidthTable* table)
{
    unsigned char block[DISPLAY_WIDTH_BLOCK];
    size_t run = 0;
    unsigned blockCount = 0;
    const size_t runCount = sizeof WIDTH_RUNS / sizeof WIDTH_RUNS[0];
    for (uint32_t b = 0; b < UNICODE_CODE_POINTS / DISPLAY_WIDTH_BLOCK; ++b) {
        for (uint32_t i = 0; i < DISPLAY_WIDTH_BLOCK; ++i) {
            uint32_t codePoint = b * DISPLAY_WIDTH_BLOCK + i;
            while (run + 1 < runCount && WIDTH_RUNS[run + 1].first <= codePoint)
                ++run;
            block[i] = WIDTH_RUNS[run].width;
        }
        // Most blocks repeat the one before them (unassigned planes, CJK).
        unsigned found = b > 0 ? table->blockOf[b - 1] : 0;
        if (found >= blockCount || memcmp(table->blocks[found], block, sizeof block) != 0) {
            found = 0;
            while (found < blockCount && memcmp(table->blocks[found], block, sizeof block) != 0)
                ++found;
        }
        if (found == blockCount) {
            // The generated runs make 143 distinct blocks; a table with more
            // than fit would be a different Unicode, caught by the tests.
            if (blockCount == DISPLAY_WIDTH_MAX_BLOCKS)
                found = 0;
            else
                memcpy(table->blocks[blockCount++], block, sizeof block);
        }
        table->blockOf[b] = static_cast<unsigned char>(found);
    }
    FillBmpQuarters(table);
}

void BuildAsciiDisplayWidths(DisplayWidthTable* table)
{
    // Block 0 holds ASCII, block 1 nothing.
    memset(table->blocks[0], 0, sizeof table->blocks[0]);
    memset(table->blocks[1], 0, sizeof table->blocks[1]);
    memset(table->blocks[0] + 0x20, 1, 0x7F - 0x20);
    memset(table->blockOf, 1, sizeof table->blockOf);
    table->blockOf[0] = 0;
    FillBmpQuarters(table);
}

