// A table of characters: byte sequences of a program's own text encoding
// mapped to text, read from a table file. Each line of the file is one of
//   HEX=TEXT    the bytes HEX (big-endian, as they stand in the data) read as TEXT
//   *HEX[=TEXT] a line break (TEXT, if any, shown before it)
//   /HEX[=TEXT] an end of text (likewise)
// TEXT is everything after the first '=' to the line's end; "\n" in it is
// a line break. The file is UTF-8 (a byte order mark allowed), or CP932
// when it is not valid UTF-8; lines end in LF or CR LF; blank lines and
// lines beginning with '#' are ignored. Lines of kinds this reader does not
// use ('@', '(', '!', '$') are skipped and counted. A key defined again
// replaces the earlier entry. Read by the string finder (text_runs.h) and
// the dump's text column through a table (table_text.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dump/text/display_width.h"

constexpr size_t CHAR_TABLE_KEY_MAX = 8;

enum CharEntryKind {
    CHAR_ENTRY_TEXT,
    CHAR_ENTRY_LINE_BREAK,
    CHAR_ENTRY_END_OF_TEXT,
};

struct CharEntry {
    uint64_t key;        // the key's bytes, the first in the highest used byte
    unsigned keyLength;  // 1..CHAR_TABLE_KEY_MAX
    CharEntryKind kind;
    std::string text;    // UTF-8; "\n" marks written as the byte LF
    bool shown;          // no control or format character in text (TAB and LF aside)
    unsigned line;       // where the file defines it
};

enum CharTableError {
    CHAR_TABLE_OK,
    CHAR_TABLE_NO_EQUALS,      // a line of no known kind without '='
    CHAR_TABLE_EMPTY_KEY,
    CHAR_TABLE_ODD_DIGITS,
    CHAR_TABLE_NOT_HEX,
    CHAR_TABLE_KEY_TOO_LONG,
};

// A line the reader skipped or a key defined twice, to be told the user.
struct CharTableNote {
    char kind;            // the first character of a skipped line ('@', '(', '!', '$'), or '=' for a key defined again
    unsigned line;
    unsigned firstLine;   // '=': the line that defined the key before
};

struct CharTable {
    std::vector<CharEntry> entries;  // one per key, the last definition
    bool readAsCp932;                // the file was not valid UTF-8
    std::vector<CharTableNote> notes;
    // Lookup: for each first byte, the key lengths that begin with it
    // (bit n - 1 for length n), and an open-addressed hash of (length, key)
    // to an entry's index + 1.
    uint8_t lengthsOf[256];
    unsigned maxKeyLength;
    std::vector<uint64_t> slotKeys;
    std::vector<uint32_t> slotEntries;
};

struct CharTableResult {
    CharTableError error;
    unsigned line;    // 1-based, of the error
    unsigned column;  // 1-based, in bytes
};

// Reads a table file's bytes into table. widths decides which texts are
// shown.
CharTableResult ParseCharTable(const std::string& bytes, const DisplayWidthTable& widths, CharTable* table);

// What the reader tells the user of table's notes, a line each, without
// the program's or the file's name: each kind of line skipped named once
// with (the first ten of) its lines, then each key defined again.
std::vector<std::string> DescribeCharTableNotes(const CharTable& table);

// A one-line description of an error, without the place.
const char* CharTableErrorText(CharTableError error);

// The length of the valid UTF-8 character at s[0..n) (n at least 1),
// whose code point goes to *codePoint; 0 where none begins there.
size_t ReadUtf8Character(const unsigned char* s, size_t n, uint32_t* codePoint);

// The entry whose key is the longest to match bytes[0..available), or null.
const CharEntry* MatchCharEntry(const CharTable& table, const unsigned char* bytes, size_t available);
