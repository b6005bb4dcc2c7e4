// A plain model of the Shift_JIS byte classes and of the dump text, written
// from the rules with literal ranges rather than from the engine's tables,
// so that the tests and the fuzz targets compare the code with the rules.
// No GoogleTest here: the fuzz targets use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// 81-9F and E0-FC.
bool ModelIsLeadByte(unsigned char c);
// 40-FC but 7F.
bool ModelIsTrailByte(unsigned char c);
// 20-7E (printable ASCII and the space) and A1-DF (half-width katakana).
bool ModelIsShownAlone(unsigned char c);

// For each byte of s, whether the walk from s[0] finds it alone (0), as a
// lead byte (1) or as a valid second byte (2): the states of jmsbtype. A
// lead byte takes the byte after it; when that byte cannot follow a lead
// byte, it starts afresh.
std::vector<int> ModelByteTypes(const unsigned char* s, size_t length);

// The text column for count bytes: a lead byte and a byte that may follow
// it as the pair, a lead byte and any other byte as "..", a lead byte
// ending the bytes as '.', other bytes as themselves when shown alone and
// as '.' otherwise.
std::string ModelTextColumn(const unsigned char* bytes, size_t count);
std::string ModelTextColumn(const std::string& bytes);

// One data line for 1 to 16 bytes: "0x" and 8 upper-case hex digits, TAB,
// the bytes as upper-case hex pairs one space apart padded with spaces to
// 47, TAB, the text column, CR LF.
std::string ModelDumpLine(const std::string& bytes, uint32_t address);

// The whole dump of file from start to end: the header, then the lines
// from start rounded down to 16 while their address is below end and
// within the file.
std::string ModelDump(const std::string& file, uint32_t start, uint32_t end);

// The squeezed dump made from plain, the dump without squeezing of the
// bytes [start, end) of file, line by line as a person would: a full line
// with the bytes of the full line before it is left out, one "*" line
// stands for each run of them, and a line with the address after the last
// byte ends the dump.
std::string ModelSqueezedDump(const std::string& plain, const std::string& file, uint64_t start, uint64_t end);
