// Code page 932 as the platform maps it to Unicode; used by the UTF-8
// rendering of the dump text (utf8_renderer.cpp).
#pragma once

#include <cstdint>

// For each second byte, the code point of the pair lead + second in code
// page 932, or 0 where the pair is not a character (no second byte, or not
// assigned). False when the platform has no such mapping.
bool MapCp932Row(unsigned char lead, uint32_t codePoints[256]);
