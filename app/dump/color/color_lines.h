// Dump lines coloured by what each byte is, for a terminal: the exact line
// or the rendered one (text/text_renderer.h) with SGR sequences (ESC [ n m)
// put before each byte of the hex column and each place of the text column
// whose kind differs from the one before, and a reset before the line end.
// Stripping the sequences gives the uncoloured line byte for byte. Used by
// the coloured views of the dump's lines (stream/line_views.h), the tests
// and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/dump.h"
#include "dump/text/text_renderer.h"

// What a byte is, as its colour shows it:
//
//   kind        bytes                                         colour (SGR)
//   NUL         00 alone (UTF-16: the unit 0000)              grey (90)
//   ASCII       printable ASCII 20-7E shown as itself          cyan (36)
//   CONTROL     01-1F and 7F: white space, controls, DEL       green (32)
//   MULTIBYTE   a character of more than one byte              bright magenta (95)
//   KATAKANA    half-width katakana U+FF61-FF9F                red (31)
//   OTHER       anything else: the dots of the text column     the default (39)
//
// A byte's kind is that of the form of the encoding it belongs to, read as
// the text column reads it: both bytes of a Shift_JIS pair are MULTIBYTE,
// a lead byte with a second byte that cannot follow it is OTHER with it.
enum ByteKind : unsigned char {
    BYTE_KIND_NUL,
    BYTE_KIND_ASCII,
    BYTE_KIND_CONTROL,
    BYTE_KIND_MULTIBYTE,
    BYTE_KIND_KATAKANA,
    BYTE_KIND_OTHER,
    BYTE_KIND_COUNT
};

// Every kind's SGR is this long, so that a place and its colour are stored
// in one 8-byte move: "ESC [ n n m" and the two hex digits and a space.
constexpr size_t COLOR_SGR_LENGTH = 5;
// The SGR of kind, a NUL-terminated string (color_parts.h holds them).
const char* ByteKindSgr(ByteKind kind);
// Before the line end, so that no colour runs into what follows.
constexpr char COLOR_RESET[] = "\x1b[0m";
constexpr size_t COLOR_RESET_LENGTH = sizeof COLOR_RESET - 1;

// The longest coloured lines: the exact one (the text column one byte a
// place) and the rendered one (at most one colour per form, and one for the
// bytes of a character begun on the line before). The writers may write
// COLOR_LINE_SPARE bytes past the end.
constexpr size_t COLOR_HEX_MAX = DUMP_LINE_BYTES * (COLOR_SGR_LENGTH + DUMP_HEX_STEP);
constexpr size_t COLOR_LINE_END_MAX = COLOR_RESET_LENGTH + DUMP_LINE_END_WIDTH;
constexpr size_t COLOR_LINE_MAX =
    DUMP_HEX_COLUMN + COLOR_HEX_MAX + DUMP_LINE_BYTES * (COLOR_SGR_LENGTH + 1) + COLOR_LINE_END_MAX;
constexpr size_t COLOR_TEXT_LINE_MAX = DUMP_RENDERED_HEX_COLUMN + COLOR_HEX_MAX
                                     + (DUMP_LINE_BYTES + 1) * COLOR_SGR_LENGTH + DUMP_TEXT_UTF8_MAX
                                     + COLOR_LINE_END_MAX;
constexpr size_t COLOR_LINE_SPARE = DUMP_TEXT_SPARE;

// The kinds of bytes[0..count) (count 1..16) as the exact text column reads
// them: from the line's first byte, a lead byte at the line end alone.
void ExactByteKinds(const unsigned char* bytes, size_t count, ByteKind* kinds);

// The kind of a form the text renderer read at bytes (ReadDumpTextForm);
// every byte of the form has it.
ByteKind KindOfTextForm(const DumpTextTable& table, const DumpTextForm& form, const unsigned char* bytes);

// The line of WriteDumpLine for bytes[0..count) (count 1..16) at address,
// coloured by the kinds of ExactByteKinds. Writes at most COLOR_LINE_MAX
// bytes and COLOR_LINE_SPARE after them; returns the length.
size_t WriteColorDumpLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address);

// The writer of full exact lines (VECTOR_COLOR_LINES): lineCount full
// lines, the first at address, written with code (at most lineCount *
// COLOR_LINE_MAX bytes and COLOR_LINE_SPARE after them).
size_t WriteColorDumpLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address, DumpCode code);

// What the coloured rendering carries from a line to the next: the bytes
// of a character shown on the line before, and its kind.
struct ColorTextState {
    unsigned continued;
    ByteKind continuedKind;
};

// The kind of the form each pair of bytes begins (DumpTextIndex), where
// the pair is the whole form or its first byte is; COLOR_KIND_READ_WHOLE
// where the form is longer and is read whole.
constexpr unsigned char COLOR_KIND_READ_WHOLE = 0xFF;
struct ColorPairKinds {
    unsigned char kinds[TEXT_PAIRS];
};

// Fills pairKinds for table.
void BuildColorPairKinds(const DumpTextTable& table, ColorPairKinds* pairKinds);

// WriteTextDumpLine coloured, for bytes[0..count) at address with
// following bytes of the dump after them: the same line with the kinds of
// the forms it shows; *state as *continued there, kinds[0..count) if not
// null gets the bytes' kinds. pairKinds, built for table, may be null.
// bytes must have DUMP_TEXT_BYTES_READABLE readable bytes. Writes at most
// COLOR_TEXT_LINE_MAX bytes and COLOR_LINE_SPARE after them; returns the
// length.
size_t WriteColorTextDumpLine(char* dst, const unsigned char* bytes, size_t count, size_t following,
                              uint32_t address, ColorTextState* state, const DumpTextTable& table,
                              ByteKind* kinds = nullptr, const ColorPairKinds* pairKinds = nullptr);
