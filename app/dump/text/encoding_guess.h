// The encoding of an input guessed from its first bytes, for a dump asked
// to choose it: a byte order mark decides; else, of the encodings that read
// the sample with nothing shown as dots but TAB, CR and LF (a form cut by
// the end of a sample the input goes on after excepted, and one cut by the
// start of a sample the input has bytes before), UTF-16 only where the
// sample has a NUL byte where its ASCII characters have one, the one whose
// characters of several bytes weigh most: each by its bytes, times 3 for
// kana and Japanese punctuation, 2 for kanji and full-width forms, 1 for
// other characters, 0 for Hangul, CJK extensions and characters beyond the
// BMP; a character the sample's end cuts weighs its bytes there. UTF-8 on
// a tie, else the earlier encoding of text_encoding.h; Shift_JIS when none
// qualifies or none reads a character of several bytes. Used by the dump
// of a byte range (stream/range_dump.cpp) and the tests.
#pragma once

#include <cstddef>

#include "dump/text/text_renderer.h"

// How much of the input the guess reads.
constexpr size_t ENCODING_GUESS_SAMPLE = 64 * 1024;

enum EncodingGuessReason {
    ENCODING_BY_BYTE_ORDER_MARK,
    ENCODING_BY_CHARACTERS,       // the qualifying encoding whose characters of several bytes weigh most
    ENCODING_BY_SINGLE_BYTES,     // Shift_JIS: no qualifying encoding reads a character of several bytes
    ENCODING_BY_DEFAULT,          // none qualified
};

struct EncodingGuess {
    DumpEncoding encoding;
    EncodingGuessReason reason;
    size_t characters;            // ENCODING_BY_CHARACTERS: its characters of several bytes
    size_t sampleBytes;           // the bytes the guess read
};

// The weight of a character of several bytes whose code point is
// codePoint, as the guess counts it per byte.
unsigned EncodingGuessWeight(unsigned codePoint);

// Guesses from sample[0..size), size at most ENCODING_GUESS_SAMPLE;
// inputBefore and inputGoesOn say that the input has bytes before and
// after it. sample must have TEXT_FORM_MAX readable bytes after size. scratch is built for each
// encoding in turn; an encoding the platform cannot map does not qualify.
EncodingGuess GuessDumpEncoding(const unsigned char* sample, size_t size, bool inputBefore, bool inputGoesOn,
                                DumpTextTable* scratch);
