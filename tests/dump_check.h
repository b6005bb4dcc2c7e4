// Reading a whole dump back for the tests, through the engine's reader, and
// holding it to exactly what the dump writes. Used by the round-trip and
// fault tests to prove that a dump holds exactly the bytes it should.
#pragma once

#include <cstdint>
#include <string>

struct ParsedDump {
    uint32_t firstAddress;  // address of the first data line; 0 when there is none
    std::string bytes;      // the hex column of every data line, in order
};

// Reads text with the engine's reader, then requires what the writer makes
// of those bytes: the header, lines that follow each other with only the
// last one short, and text identical to the writer's, CR LF ends included.
// Returns false with a reason in *error otherwise.
bool ParseDumpText(const std::string& text, ParsedDump* dump, std::string* error);
