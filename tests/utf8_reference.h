// A model of the UTF-8 rendering for the tests (utf8_reference.cpp): the
// code page 932 pairs by the C library's converter, and the UTF-8 dump
// worked out from an exact dump by the rules. POSIX: iconv.
#pragma once

#include <string>
#include <vector>

#include "utf8_renderer.h"

// The engine's table, built once.
const DumpUtf8Table& Utf8Table();

// The pair lead, second in UTF-8 by the C library's CP932 converter; empty
// when it has none or gives a private-use character.
std::string ReferencePair(unsigned char lead, unsigned char second);

bool IsLead(unsigned char c);
bool IsTrail(unsigned char c);

// The lines of text, each with its line end.
std::vector<std::string> SplitLines(const std::string& text);

// The UTF-8 dump of the exact dump, converted line by line: a lead byte
// left alone at a line's end, followed in the next line by a byte that
// completes an assigned pair, is shown whole there, and the next line
// begins with a space and is read from its second byte.
std::string ReferenceUtf8Dump(const std::string& exact);

// UTF-8 text in code page 932, by the converter.
std::string ToCp932(const std::string& utf8);
