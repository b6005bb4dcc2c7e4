// The exact text column coloured by the kinds of its bytes (line_views.h),
// each full line by the fastest writer of coloured lines that runs here.
#include "dump/stream/line_views.h"

size_t ColorExactLinesView::WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount,
                                           uint32_t address, size_t)
{
    return WriteColorDumpLines(dst, bytes, lineCount, address, writer_);
}

size_t ColorExactLinesView::WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address, size_t)
{
    return WriteColorDumpLine(dst, bytes, count, address);
}
