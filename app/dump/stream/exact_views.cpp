// The views of the exact text column (line_views.h): the lines of dump.h,
// plain or coloured, each full line by the fastest code that runs here.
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

size_t ColorExactLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount,
                                           uint32_t address, size_t)
{
    return WriteColorDumpLines(dst, bytes, lineCount, address, writer_);
}

size_t ColorExactLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address, size_t)
{
    return WriteColorDumpLine(dst, bytes, count, address);
}
