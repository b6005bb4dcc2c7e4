// The Japanese code pages as the platform maps them to Unicode: the C
// library's iconv on POSIX systems, MultiByteToWideChar on Windows. The one
// place where the text renderer asks the platform for a mapping.
#pragma once

#include <cstddef>
#include <cstdint>

// For each last byte, the code point of the character prefix + that byte,
// or 0 where it is no character (not one character of the code page, or
// not assigned). prefix is one or two bytes.
//   MapCp932Row     code page 932 (Shift_JIS as Windows has it); prefix a lead byte
//   MapEucJpRow     EUC-JP: JIS X 0208 (prefix A1-FE), half-width katakana
//                   (prefix 8E) and JIS X 0212 (prefix 8F and A1-FE)
// False when the platform has no such mapping.
bool MapCp932Row(unsigned char lead, uint32_t codePoints[256]);
bool MapEucJpRow(const unsigned char* prefix, size_t prefixLength, uint32_t codePoints[256]);
