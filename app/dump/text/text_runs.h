// The finder of text in a binary: runs of characters that the text column
// would show (text_renderer.h: assigned, printable, of positive width;
// TAB too), in every encoding at once, read in one pass over a source of
// any size with memory that does not grow with it. Used by vellumet-strings,
// the tests and the benchmark of its quality.
//
// A run of ASCII bytes alone is found as ascii, whatever byte encoding
// reads it. Runs in the other encodings are held to look like Japanese:
// each character weighs as Japanese text uses it (japanese weights below),
// a run is cut to its stretch of greatest weight, and that stretch is kept
// when it holds a seed (a kana; in UTF-16 two ASCII characters) and weighs
// JAPANESE_SCORE_MIN or more; with anyRun every run is kept. Runs of
// different encodings that share bytes are decided in order of weight, an
// ASCII byte of a byte encoding adding 2 (then characters, then the order
// of RunEncoding, then offset): a run is kept unless it shares bytes with
// one kept before it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/text/char_table.h"
#include "dump/dump.h"

enum RunEncoding {
    RUN_ASCII,
    RUN_SHIFT_JIS,
    RUN_EUC_JP,
    RUN_UTF8,
    RUN_UTF16LE,
    RUN_UTF16BE,
    RUN_TABLE,
};
constexpr int RUN_ENCODING_COUNT = 7;
constexpr unsigned RUN_ENCODINGS_BUILT_IN = (1u << RUN_TABLE) - 1;

// "ascii", "shift_jis", "euc-jp", "utf-8", "utf-16le", "utf-16be", "table".
const char* RunEncodingName(RunEncoding encoding);

// The weight of a character in a stretch of text, in Japanese.
//   hiragana +4; katakana and the prolonged sound mark +3; JIS X 0208 row 1
//   (punctuation, 々) and its first level of kanji +1; full-width digits
//   and Latin letters, and ASCII in a byte encoding, 0; half-width katakana
//   -1; JIS X 0208's other symbols, Greek, Cyrillic and box drawing -2;
//   its second level of kanji -2; every character JIS X 0208 cannot write
//   -6; ASCII in UTF-16 +3 next to another ASCII character, else 0; in
//   UTF-16 、 and 。 +5; in a byte encoding a word of ASCII letters, digits
//   and spaces +1 a byte once it is 4 bytes long (5 in UTF-8). A UTF-16
//   stretch whose first or last character text seldom has there loses 4
//   at each end (text_runs.cpp).
// The kept stretch must hold a seed itself; an ASCII word is none.
constexpr int JAPANESE_SCORE_MIN = 12;
constexpr int JAPANESE_SCORE_MIN_UTF8 = 8;  // random bytes seldom make UTF-8 of three bytes

// The longest run held whole; a longer one is cut into runs of this many
// bytes at most.
constexpr size_t TEXT_RUN_BYTES_MAX = 1 << 20;
// The bytes read from the source at a time.
constexpr size_t TEXT_RUN_BLOCK = 1 << 20;

struct TextRun {
    uint64_t offset;      // of its first byte in the source
    uint64_t bytes;       // it covers
    RunEncoding encoding;
    const char* text;     // UTF-8, without a line end; valid during the call
    size_t textLength;
    uint64_t characters;
    int score;            // its weight as Japanese
};

struct TextRunOptions {
    unsigned encodings;       // bit 1 << RunEncoding for each encoding to read
    uint64_t minCharacters;   // at least 1
    bool anyRun;              // every run, not only those that look like Japanese
    const CharTable* table;   // with RUN_TABLE
    bool parseEveryByte;      // for the tests: no skipping to the kana (the same runs, slower)
};

// The tables of the encodings asked for, built once for any number of scans.
struct TextRunFinder;

// Null when the platform has no mapping for an encoding asked for
// (*missing says which).
TextRunFinder* NewTextRunFinder(const TextRunOptions& options, RunEncoding* missing);
void DeleteTextRunFinder(TextRunFinder* finder);

struct TextRunResult {
    DumpError error;    // DUMP_OK, DUMP_READ_FAILED or DUMP_WRITE_FAILED (report returned false)
    int sysError;
    uint64_t bytesRead;
};

// Reads source to its end and calls report(context, run) for each run, in
// order of offset; a false return stops the scan.
TextRunResult FindTextRuns(TextRunFinder* finder, DumpSource source, bool (*report)(void* context, const TextRun& run),
                           void* context);
