// The Japanese code pages as the platform maps them: the C library's iconv
// converters "CP932" and "EUC-JP" on POSIX systems, MultiByteToWideChar with
// code pages 932 and 20932 on Windows.
#include "code_page_map.h"

#include <cstring>

#include "toolbase.h"

namespace {

// The code pages' rows are only ever completed by a byte of these.
bool CanEndRow(bool shiftJis, unsigned char last)
{
    return shiftJis ? IsShiftJisTrailByte(last) : last >= 0xA1 && last <= 0xFE;
}

} // namespace

#ifdef _WIN32
#include <windows.h>

namespace {

bool MapRow(unsigned codePage, const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256])
{
    const bool shiftJis = codePage == 932;
    char bytes[3];
    memcpy(bytes, prefix, prefixLength);
    for (int last = 0; last < 256; ++last) {
        codePoints[last] = 0;
        if (!CanEndRow(shiftJis, static_cast<unsigned char>(last)))
            continue;
        bytes[prefixLength] = static_cast<char>(last);
        wchar_t wide[2];
        int length = static_cast<int>(prefixLength) + 1;
        if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, wide, 2) == 1)
            codePoints[last] = static_cast<uint16_t>(wide[0]);
    }
    return true;
}

} // namespace

bool MapCp932Row(unsigned char lead, uint32_t codePoints[256])
{
    return MapRow(932, &lead, 1, codePoints);
}

bool MapEucJpRow(const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256])
{
    return MapRow(20932, prefix, prefixLength, codePoints);
}

#else
#include <iconv.h>

namespace {

bool MapRow(const char* codePage, const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256])
{
    iconv_t converter = iconv_open("UTF-32LE", codePage);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    const bool shiftJis = strcmp(codePage, "CP932") == 0;
    char bytes[3];
    memcpy(bytes, prefix, prefixLength);
    for (int last = 0; last < 256; ++last) {
        codePoints[last] = 0;
        if (!CanEndRow(shiftJis, static_cast<unsigned char>(last)))
            continue;
        bytes[prefixLength] = static_cast<char>(last);
        unsigned char wide[8];
        char* in = bytes;
        char* out = reinterpret_cast<char*>(wide);
        size_t inLeft = prefixLength + 1;
        size_t outLeft = sizeof wide;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // One character in, exactly one out; anything else is no mapping.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0
            && outLeft == sizeof wide - 4)
            codePoints[last] = wide[0] | wide[1] << 8 | wide[2] << 16 | uint32_t(wide[3]) << 24;
    }
    iconv_close(converter);
    return true;
}

} // namespace

bool MapCp932Row(unsigned char lead, uint32_t codePoints[256])
{
    return MapRow("CP932", &lead, 1, codePoints);
}

bool MapEucJpRow(const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256])
{
    return MapRow("EUC-JP", prefix, prefixLength, codePoints);
}

#endif
