// A model of the UTF-8 rendering for the tests: the code page 932 pairs by
// the C library's converter, and the UTF-8 dump worked out from an exact
// dump line by line by the rules. Used by dump_utf8_test. POSIX: iconv.
#include "utf8_reference.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include "dump.h"

const DumpUtf8Table& Utf8Table()
{
    static DumpUtf8Table* table = [] {
        DumpUtf8Table* t = new DumpUtf8Table;
        EXPECT_TRUE(BuildDumpUtf8Table(t));
        return t;
    }();
    return *table;
}

std::string ReferencePair(unsigned char lead, unsigned char second)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    char in[2] = {static_cast<char>(lead), static_cast<char>(second)};
    char out[16];
    char* ip = in;
    char* op = out;
    size_t il = 2, ol = sizeof out;
    size_t done = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    std::string text(out, op);
    if (done == static_cast<size_t>(-1) || il != 0)
        return "";
    // U+E000-U+F8FF: EE 80 80 to EF A3 BF.
    if (text.size() == 3 && (static_cast<unsigned char>(text[0]) == 0xEE
                             || (static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) < 0xA4)))
        return "";
    return text;
}

bool IsLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool IsTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

namespace {

// The exact text column of bytes read from the first, by the rules of the
// dump format; *endsInLead tells a lead byte left alone at the end.
std::string ExactColumn(const std::string& bytes, bool* endsInLead)
{
    std::string column;
    bool lead = false;
    unsigned char l = 0;
    for (unsigned char b : bytes) {
        if (lead) {
            column += IsTrail(b) ? std::string{static_cast<char>(l), static_cast<char>(b)} : std::string("..");
            lead = false;
        } else if ((b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF)) {
            column += static_cast<char>(b);
        } else if (IsLead(b)) {
            lead = true;
            l = b;
        } else {
            column += '.';
        }
    }
    if (lead)
        column += '.';
    *endsInLead = lead;
    return column;
}

// An exact text column in UTF-8: pairs by the converter ("..") where it has
// none), half-width katakana as U+FF61-U+FF9F, everything else as it is.
std::string ConvertColumn(const std::string& column)
{
    std::string text;
    for (size_t i = 0; i < column.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(column[i]);
        if (IsLead(c)) {
            std::string pair = ReferencePair(c, static_cast<unsigned char>(column[i + 1]));
            text += pair.empty() ? ".." : pair;
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            unsigned code = 0xFF61 + (c - 0xA1);
            text += static_cast<char>(0xE0 | code >> 12);
            text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// The bytes of a line's hex column.
std::string HexBytes(const std::string& line)
{
    std::string bytes;
    for (size_t at = DUMP_HEX_COLUMN; at + 1 < DUMP_TEXT_COLUMN && line[at] != ' '; at += 3)
        bytes += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
    return bytes;
}

} // namespace

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t lf = text.find('\n', at);
        lines.push_back(text.substr(at, lf - at + 1));
        at = lf + 1;
    }
    return lines;
}

std::string ReferenceUtf8Dump(const std::string& exact)
{
    std::vector<std::string> lines = SplitLines(exact);
    std::string out = lines[0];
    bool continued = false;
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        std::string bytes = HexBytes(line);
        bool endsInLead;
        std::string column = line.substr(DUMP_TEXT_COLUMN, bytes.size());
        EXPECT_EQ(ExactColumn(bytes, &endsInLead), column) << "the model of the exact column";
        std::string rendered;
        if (continued) {
            rendered = " ";
            column = ExactColumn(bytes.substr(1), &endsInLead);
        }
        std::string pair;
        if (endsInLead && k + 1 < lines.size()) {
            unsigned char next = static_cast<unsigned char>(HexBytes(lines[k + 1])[0]);
            if (IsTrail(next))
                pair = ReferencePair(static_cast<unsigned char>(bytes.back()), next);
        }
        if (!pair.empty())
            column.pop_back();
        rendered += ConvertColumn(column) + pair;
        continued = !pair.empty();
        out += line.substr(0, DUMP_TEXT_COLUMN) + rendered + "\r\n";
    }
    return out;
}

std::string ToCp932(const std::string& utf8)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* ip = const_cast<char*>(utf8.data());
    char* op = &out[0];
    size_t il = utf8.size(), ol = out.size();
    EXPECT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}
