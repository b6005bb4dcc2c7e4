// Code page 932 as the platform maps it to Unicode: the C library's iconv
// converter "CP932" on POSIX systems, MultiByteToWideChar on Windows. The
// one place where the UTF-8 rendering of the dump text asks the platform.
#include "cp932_map.h"

#include "toolbase.h"

#ifdef _WIN32
#include <windows.h>

bool MapCp932Row(unsigned char lead, uint32_t codePoints[256])
{
    for (int second = 0; second < 256; ++second) {
        codePoints[second] = 0;
        if (!IsShiftJisTrailByte(static_cast<unsigned char>(second)))
            continue;
        char pair[2] = {static_cast<char>(lead), static_cast<char>(second)};
        wchar_t wide[2];
        if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, pair, 2, wide, 2) == 1)
            codePoints[second] = static_cast<uint16_t>(wide[0]);
    }
    return true;
}

#else
#include <iconv.h>

bool MapCp932Row(unsigned char lead, uint32_t codePoints[256])
{
    iconv_t converter = iconv_open("UTF-32LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return false;
    for (int second = 0; second < 256; ++second) {
        codePoints[second] = 0;
        if (!IsShiftJisTrailByte(static_cast<unsigned char>(second)))
            continue;
        char pair[2] = {static_cast<char>(lead), static_cast<char>(second)};
        unsigned char wide[8];
        char* in = pair;
        char* out = reinterpret_cast<char*>(wide);
        size_t inLeft = sizeof pair;
        size_t outLeft = sizeof wide;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        // One character in, exactly one out; anything else is no mapping.
        if (iconv(converter, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0
            && outLeft == sizeof wide - 4)
            codePoints[second] = wide[0] | wide[1] << 8 | wide[2] << 16 | uint32_t(wide[3]) << 24;
    }
    iconv_close(converter);
    return true;
}

#endif
