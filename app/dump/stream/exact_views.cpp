// The view of the exact text column (line_views.h): the lines of dump.h,
// each full line by the fastest formatter that runs here. The coloured one
// is in color_exact_view.cpp, so that a program of the exact dump alone
// links no colour.
#include "dump/stream/line_views.h"

size_t ExactLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                      size_t)
{
    WriteFullDumpLines(dst, bytes, lineCount, address, formatter_);
    return lineCount * DUMP_LINE_MAX;
}

size_t ExactLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address, size_t)
{
    return WriteDumpLine(dst, bytes, count, address);
}
