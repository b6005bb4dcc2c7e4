// The Japanese code pages as the platform maps them: the C library's iconv
// converters "CP932" and "EUC-JP" on POSIX systems, MultiByteToWideChar with
// code pages 932 and 20932 on Windows. Each side converts one character;
// the rows are filled here.
#include "dump/text/code_page_map.h"

#include <cstring>

#include "toolbase.h"

#ifdef _WIN32
#include <windows.h>

namespace {

typedef unsigned Converter;  // the code page
const Converter CP932 = 932;
const Converter EUC_JP = 20932;

bool OpenConverter(Converter) { return true; }
void CloseConverter(Converter) {}

// The code point of the one character bytes[0..length) is, or 0.
uint32_t ConvertCharacter(Converter codePage, const char* bytes, size_t length)
{
    wchar_t wide[2];
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length), wide, 2) == 1)
        return static_cast<uint16_t>(wide[0]);
    return 0;
}

} // namespace

#else
#include <iconv.h>

namespace {

struct Converter {
    const char* name;
    iconv_t handle;
};
const Converter CP932 = {"CP932", nullptr};
const Converter EUC_JP = {"EUC-JP", nullptr};

bool OpenConverter(Converter& converter)
{
    converter.handle = iconv_open("UTF-32LE", converter.name);
    return converter.handle != reinterpret_cast<iconv_t>(-1);
}

void CloseConverter(Converter& converter)
{
    iconv_close(converter.handle);
}

uint32_t ConvertCharacter(const Converter& converter, const char* bytes, size_t length)
{
    unsigned char wide[8];
    char* in = const_cast<char*>(bytes);
    char* out = reinterpret_cast<char*>(wide);
    size_t inLeft = length;
    size_t outLeft = sizeof wide;
    iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    // One character in, exactly one out; anything else is no mapping.
    if (iconv(converter.handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0
        || outLeft != sizeof wide - 4)
        return 0;
    return wide[0] | wide[1] << 8 | wide[2] << 16 | uint32_t(wide[3]) << 24;
}

} // namespace

#endif

namespace {

// The code pages' rows are only ever completed by a byte of these.
bool CanEndRow(bool shiftJis, unsigned char last)
{
    return shiftJis ? IsShiftJisTrailByte(last) : last >= 0xA1 && last <= 0xFE;
}

bool MapRow(Converter converter, bool shiftJis, const unsigned char* prefix, size_t prefixLength,
            uint32_t codePoints[256])
{
    if (!OpenConverter(converter))
        return false;
    char bytes[3];
    memcpy(bytes, prefix, prefixLength);
    for (int last = 0; last < 256; ++last) {
        codePoints[last] = 0;
        if (!CanEndRow(shiftJis, static_cast<unsigned char>(last)))
            continue;
        bytes[prefixLength] = static_cast<char>(last);
        codePoints[last] = ConvertCharacter(converter, bytes, prefixLength + 1);
    }
    CloseConverter(converter);
    return true;
}

} // namespace

bool MapCp932Row(unsigned char lead, uint32_t codePoints[256])
{
    return MapRow(CP932, true, &lead, 1, codePoints);
}

bool MapEucJpRow(const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256])
{
    return MapRow(EUC_JP, false, prefix, prefixLength, codePoints);
}
