// Reading a whole dump back for the tests, through the engine's reader, and
// holding it to exactly what the dump writes; dumps as a terminal copies
// them. Used by the round-trip, reader and fault tests to prove that a dump
// holds exactly the bytes it should.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct ParsedDump {
    uint32_t firstAddress;  // address of the first data line; 0 when there is none
    std::string bytes;      // the hex column of every data line, in order
};

// Reads text with the engine's reader, as the way back does, and requires
// of the lines only that each follows the one before. Returns false with a
// reason in *error otherwise.
bool ReadDumpBack(const std::string& text, ParsedDump* dump, std::string* error);

// Reads text as ReadDumpBack, then requires what the writer makes
// of those bytes: the header, lines that follow each other with only the
// last one short, and text identical to the writer's, CR LF ends included.
// Returns false with a reason in *error otherwise.
bool ParseDumpText(const std::string& text, ParsedDump* dump, std::string* error);

// The dump text as a terminal shows it and a copy from there holds it: each
// TAB turned into spaces up to the next multiple of tabWidth, and with
// strip, no spaces at the ends of lines.
std::string TerminalCopy(const std::string& text, size_t tabWidth, bool strip);
