// The reader of table files and the longest-key lookup (char_table.h).
#include "dump/text/char_table.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "dump/text/code_page_map.h"
#include "dump/text/text_forms.h"
#include "toolbase.h"

size_t ReadUtf8Character(const unsigned char* s, size_t n, uint32_t* codePoint)
{
    const unsigned char c = s[0];
    if (c < 0x80) {
        *codePoint = c;
        return 1;
    }
    // Only leads 0xC2..0xF4 start a character, which excludes C0, C1 and anything above F4;
    // IsUtf8SecondByte then checks the second byte against what the lead allows.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // A character cut off by n returns 0; s[1] is read only once n is at least the length, which
    // is 2 or more here.
    if (length == 0 || n < length || !IsUtf8SecondByte(c, s[1]))
        return 0;
    // Keeps the lead's payload bits: 0x7F >> 2 is 0x1F for two bytes; e.g. C3 A9 gives (0x03 << 6)
    // | 0x29 = 0xE9.
    uint32_t cp = c & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if (!IsContinuationByte(s[i]))
            return 0;
        cp = cp << 6 | (s[i] & 0x3F);
    }
    *codePoint = cp;
    return length;
}

namespace {

bool IsValidUtf8(const std::string& bytes)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(bytes.data());
    uint32_t cp;
    for (size_t at = 0; at < bytes.size();) {
        size_t n = ReadUtf8Character(s + at, bytes.size() - at, &cp);
        if (n == 0)
            return false;
        at += n;
    }
    return true;
}

// EncodeUtf8 packs the first byte lowest, so bytes are pushed from the low end up.
void AppendUtf8(std::string* out, uint32_t codePoint)
{
    unsigned length;
    uint64_t text = EncodeUtf8(codePoint, &length);
    for (unsigned i = 0; i < length; ++i)
        out->push_back(static_cast<char>(text >> (8 * i)));
}

// The file's bytes as UTF-8, read as CP932; a byte or pair that is no
// character becomes U+FFFD.
std::string Cp932ToUtf8(const std::string& bytes)
{
    std::string out;
    // Each lead byte's row of 256 code points is filled only when that lead first appears; 0 marks
    // a pair with no character.
    std::vector<uint32_t> rows(256 * 256, 0);
    bool mapped[256] = {};
    for (size_t at = 0; at < bytes.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        // A lead byte that is the file's last byte falls through to the single-byte cases below.
        if (IsShiftJisLeadByte(c) && at + 1 < bytes.size()) {
            if (!mapped[c]) {
                MapCp932Row(c, &rows[c * 256]);
                mapped[c] = true;
            }
            const uint32_t cp = rows[c * 256 + static_cast<unsigned char>(bytes[at + 1])];
            AppendUtf8(&out, cp ? cp : 0xFFFD);
            // The trail byte is consumed even when the pair maps to nothing, so a bad pair becomes
            // one U+FFFD.
            ++at;
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xA1 && c <= 0xDF) {
            // Half-width katakana: 0xA1 becomes U+FF61 and 0xDF becomes U+FF9F.
            AppendUtf8(&out, 0xFF61 + (c - 0xA1));
        } else {
            AppendUtf8(&out, 0xFFFD);
        }
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Whether the text column would show every character of text: none of
// width 0, TAB and the line breaks aside.
bool IsShownText(const std::string& text, const DisplayWidthTable& widths)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t cp;
    for (size_t at = 0; at < text.size();) {
        size_t n = ReadUtf8Character(s + at, text.size() - at, &cp);
        // Invalid UTF-8 counts as not shown.
        if (n == 0)
            return false;
        if (cp != '\t' && cp != '\n' && DisplayWidth(widths, cp) == 0)
            return false;
        at += n;
    }
    return true;
}

uint64_t Mix(uint64_t key, unsigned length)
{
    // The length is folded into the top bits before mixing, and the final shift brings high bits
    // down, since slots are picked by masking the low bits.
    uint64_t h = (key ^ (uint64_t(length) << 59)) * 0x9E3779B97F4A7C15u;
    return h ^ (h >> 29);
}

// The lookup's hash key: the length in the top bits cannot collide with
// the key bytes of a shorter key, and 8-byte keys are told apart by the
// slot's entry.
void BuildLookup(CharTable* table)
{
    // A power of two at least twice the entries, so masking picks a slot and an empty one always
    // ends a probe.
    size_t slots = 16;
    while (slots < table->entries.size() * 2)
        slots *= 2;
    table->slotKeys.assign(slots, 0);
    table->slotEntries.assign(slots, 0);
    memset(table->lengthsOf, 0, sizeof table->lengthsOf);
    table->maxKeyLength = 0;
    for (size_t i = 0; i < table->entries.size(); ++i) {
        const CharEntry& e = table->entries[i];
        // The key's first byte sits in its highest used byte: key 0x8140 of length 2 gives 0x81.
        const unsigned first = static_cast<unsigned>(e.key >> (8 * (e.keyLength - 1)) & 0xFF);
        table->lengthsOf[first] |= static_cast<uint8_t>(1u << (e.keyLength - 1));
        if (e.keyLength > table->maxKeyLength)
            table->maxKeyLength = e.keyLength;
        size_t slot = Mix(e.key, e.keyLength) & (slots - 1);
        // Linear probing; slotEntries holds index + 1 so that 0 means empty. No key is checked for
        // a duplicate, as KeepLastDefinitions ran first.
        while (table->slotEntries[slot] != 0)
            slot = (slot + 1) & (slots - 1);
        table->slotKeys[slot] = e.key;
        table->slotEntries[slot] = static_cast<uint32_t>(i + 1);
    }
}

const CharEntry* FindEntry(const CharTable& table, uint64_t key, unsigned length)
{
    const size_t mask = table.slotKeys.size() - 1;
    // Both key and length must match: key 0x41 of length 1 and 0x0041 of length 2 hold the same
    // value.
    for (size_t slot = Mix(key, length) & mask; table.slotEntries[slot] != 0; slot = (slot + 1) & mask) {
        const CharEntry& e = table.entries[table.slotEntries[slot] - 1];
        if (table.slotKeys[slot] == key && e.keyLength == length)
            return &e;
    }
    return nullptr;
}

// A key defined again: the later line's entry is used, in the place of
// the first definition, and the user is told. Found through an open-addressed
// hash of the entries' indexes, which a table of many entries fills far
// faster than a map of nodes.
void KeepLastDefinitions(CharTable* table)
{
    std::vector<CharEntry>& entries = table->entries;
    size_t slots = 16;
    while (slots < entries.size() * 2)
        slots *= 2;
    std::vector<uint32_t> indexes(slots, 0);
    bool again = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CharEntry& e = entries[i];
        size_t slot = Mix(e.key, e.keyLength) & (slots - 1);
        // Probes until an empty slot or an earlier entry with the same key and length.
        for (; indexes[slot] != 0; slot = (slot + 1) & (slots - 1)) {
            CharEntry& earlier = entries[indexes[slot] - 1];
            if (earlier.key == e.key && earlier.keyLength == e.keyLength)
                break;
        }
        if (indexes[slot] == 0) {
            indexes[slot] = static_cast<uint32_t>(i + 1);
            continue;
        }
        CharEntry& earlier = entries[indexes[slot] - 1];
        // The note takes earlier.line before it is overwritten, so a third definition's note names
        // the second's line.
        table->notes.push_back(CharTableNote{'=', e.line, earlier.line});
        // The later definition takes the first's place; entries[i] is marked with length 0, which
        // no real key has, and dropped below. Indexes stay valid because nothing moves until the
        // loop ends.
        earlier = e;
        entries[i].keyLength = 0;
        again = true;
    }
    if (again) {
        // The notes in the order of their lines, as the file has them.
        std::stable_sort(table->notes.begin(), table->notes.end(),
                         [](const CharTableNote& a, const CharTableNote& b) { return a.line < b.line; });
        size_t kept = 0;
        // Compacts in place and keeps order, moving only entries whose position changes.
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].keyLength != 0 && kept++ != i)
                entries[kept - 1] = std::move(entries[i]);
        entries.resize(kept);
    }
}

CharTableResult Fail(CharTableError error, unsigned line, size_t column)
{
    return CharTableResult{error, line, static_cast<unsigned>(column)};
}

} // namespace

const char* CharTableErrorText(CharTableError error)
{
    switch (error) {
    case CHAR_TABLE_OK: return "no error";
    case CHAR_TABLE_NO_EQUALS: return "no '=' after the bytes";
    case CHAR_TABLE_EMPTY_KEY: return "no bytes before '='";
    case CHAR_TABLE_ODD_DIGITS: return "an odd number of hex digits";
    case CHAR_TABLE_NOT_HEX: return "not a hex digit";
    case CHAR_TABLE_KEY_TOO_LONG: return "more than 8 bytes";
    }
    // For a value outside the enumerators.
    return "";
}

std::vector<std::string> DescribeCharTableNotes(const CharTable& table)
{
    static const struct {
        char kind;
        const char* what;
    } SKIPPED[] = {{'@', "bookmarks"}, {'(', "table ids and switches"}, {'!', "linked entries"}, {'$', "'$' lines"}};
    std::vector<std::string> said;
    for (const auto& skipped : SKIPPED) {
        std::string lines;
        size_t count = 0;
        for (const CharTableNote& note : table.notes) {
            if (note.kind != skipped.kind)
                continue;
            // Only the first ten lines are listed: 13 '@' lines give "bookmarks (lines a, ..., j
            // and 3 more) are not used; skipped".
            if (++count <= 10)
                lines += (count > 1 ? ", " : "") + std::to_string(note.line);
        }
        if (count > 10)
            lines += " and " + std::to_string(count - 10) + " more";
        if (count > 0)
            said.push_back(std::string(skipped.what) + " (line" + (count > 1 ? "s " : " ") + lines
                           + ") are not used; skipped");
    }
    // Each redefinition gets its own message, with no cap.
    for (const CharTableNote& note : table.notes)
        if (note.kind == '=')
            said.push_back("line " + std::to_string(note.line) + " defines the bytes of line "
                           + std::to_string(note.firstLine) + " again; line " + std::to_string(note.line)
                           + " is used");
    return said;
}

CharTableResult ParseCharTable(const std::string& fileBytes, const DisplayWidthTable& widths, CharTable* table)
{
    table->entries.clear();
    table->notes.clear();
    // One invalid byte anywhere makes the whole file read as CP932.
    table->readAsCp932 = !IsValidUtf8(fileBytes);
    const std::string text = table->readAsCp932 ? Cp932ToUtf8(fileBytes) : fileBytes;
    // The byte order mark is looked for after any conversion.
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    table->entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    unsigned lineNumber = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + at, end - at);
        // Past the LF; for a last line without one, at goes beyond the size and the loop ends.
        at = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Whitespace-only lines are skipped, but '#' counts only in the first column.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line[0] == '#')
            continue;
        const char lead = line[0];
        if (lead == '@' || lead == '(' || lead == '!' || lead == '$') {
            table->notes.push_back(CharTableNote{lead, lineNumber, 0});
            continue;
        }
        CharEntryKind kind = CHAR_ENTRY_TEXT;
        size_t keyAt = 0;
        if (lead == '*' || lead == '/') {
            kind = lead == '*' ? CHAR_ENTRY_LINE_BREAK : CHAR_ENTRY_END_OF_TEXT;
            keyAt = 1;
        }
        size_t equals = line.find('=', keyAt);
        // '*' and '/' lines without '=' take the rest of the line as the key, with empty text.
        if (equals == std::string_view::npos) {
            if (kind == CHAR_ENTRY_TEXT)
                return Fail(CHAR_TABLE_NO_EQUALS, lineNumber, line.size() + 1);
            equals = line.size();
        }
        if (equals == keyAt)
            return Fail(CHAR_TABLE_EMPTY_KEY, lineNumber, keyAt + 1);
        uint64_t key = 0;
        // On an error, the function returns before KeepLastDefinitions and BuildLookup run.
        for (size_t i = keyAt; i < equals; ++i) {
            const int digit = HexDigit(line[i]);
            if (digit < 0)
                return Fail(CHAR_TABLE_NOT_HEX, lineNumber, i + 1);
            key = key << 4 | static_cast<unsigned>(digit);
            // Checked after each digit, so a 17-digit key fails at the 17th digit (column 17 for a
            // plain line); a non-hex digit is reported before length or odd count.
            if (i - keyAt >= 2 * CHAR_TABLE_KEY_MAX)
                return Fail(CHAR_TABLE_KEY_TOO_LONG, lineNumber, i + 1);
        }
        // An odd count is reported at the '=' column, or just past the end where there is none.
        if ((equals - keyAt) % 2 != 0)
            return Fail(CHAR_TABLE_ODD_DIGITS, lineNumber, equals + 1);
        // Two digits per byte: "8140" gives key 0x8140 of length 2.
        CharEntry entry{key, static_cast<unsigned>((equals - keyAt) / 2), kind, "", true, lineNumber};
        // "\n" in the text is a line break.
        const std::string_view value = equals < line.size() ? line.substr(equals + 1) : std::string_view();
        // Only backslash-n is replaced; other backslashes stay as written, and there is no escape
        // for the backslash itself.
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
                entry.text.push_back('\n');
                ++i;
            } else {
                entry.text.push_back(value[i]);
            }
        }
        // Empty text, as on a '*' line without '=', counts as shown.
        entry.shown = IsShownText(entry.text, widths);
        table->entries.push_back(std::move(entry));
    }
    // Duplicates go before the lookup is built, since BuildLookup stores indexes and does no
    // duplicate check.
    KeepLastDefinitions(table);
    BuildLookup(table);
    return CharTableResult{CHAR_TABLE_OK, 0, 0};
}

const CharEntry* MatchCharEntry(const CharTable& table, const unsigned char* bytes, size_t available)
{
    // bytes[0] is always read, so available must be at least 1; a first byte no key begins with
    // returns with no hashing.
    unsigned lengths = table.lengthsOf[bytes[0]];
    if (lengths == 0)
        return nullptr;
    uint64_t keys[CHAR_TABLE_KEY_MAX];
    uint64_t key = 0;
    // Capped by available, so a key is never read past the data's end.
    const size_t most = available < table.maxKeyLength ? available : table.maxKeyLength;
    for (size_t i = 0; i < most; ++i) {
        key = key << 8 | bytes[i];
        keys[i] = key;
    }
    // Longest first: with 81 and 8140 both defined and the bytes 81 40, the two-byte entry wins.
    // Only lengths whose bit is set for this first byte are looked up.
    for (size_t n = most; n > 0; --n)
        if (lengths >> (n - 1) & 1)
            if (const CharEntry* e = FindEntry(table, keys[n - 1], static_cast<unsigned>(n)))
                return e;
    return nullptr;
}
