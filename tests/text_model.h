// A plain model of the text column rendered in UTF-8 from Shift_JIS, EUC-JP,
// UTF-8 or UTF-16 (text/text_renderer.h) and of the guess of an encoding
// (text/encoding_guess.h): each form decoded by the C library's iconv on
// its own, the well-formed byte sequences written out as literal ranges, and
// the lines laid out by a simple walk over the forms of the whole dump. The
// tests and the fuzz target compare the engine with it. POSIX only (iconv);
// no GoogleTest here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dump/text/text_encoding.h"

// One form as the rules read it: its bytes, and the character when it is
// shown (assigned, printable, of positive width).
struct ModelForm {
    size_t bytes;
    bool shown;
    uint32_t codePoint;
    unsigned width;
};

// The form that begins at bytes[0], of which available (at least 1) bytes
// are part of the dump.
ModelForm ModelReadForm(DumpEncoding encoding, const unsigned char* bytes, size_t available);

// Whether bytes[0..size) (size at least 1) are the first bytes of a
// well-formed form longer than them.
bool ModelIsFormPrefix(DumpEncoding encoding, const unsigned char* bytes, size_t size);

// The text columns of the lines of a dump whose bytes, from the start of its
// first line, are bytes[0..size): one string per line of 16 bytes.
std::vector<std::string> ModelTextLines(DumpEncoding encoding, const unsigned char* bytes, size_t size);

// The whole rendered dump of file over the exact range [start, end): the
// header, then from start's line to end or the file's end the exact
// address and hex columns with the rendered text; only the header when end
// is not above start.
std::string ModelRenderedDump(const std::string& file, uint64_t start, uint64_t end, DumpEncoding encoding);

// The guess from sample[0..size) (at most 64 KiB), inputGoesOn when the
// input has bytes after it.
DumpEncoding ModelGuessEncoding(const unsigned char* sample, size_t size, bool inputGoesOn);
