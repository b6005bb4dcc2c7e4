// The finder of runs of text (text_runs.h). Each encoding is read by a
// detector of its own over a window of the source: the encodings of the
// text column by their tables (text_forms.h), UTF-16 at even and at odd
// offsets, ASCII byte by byte, a table of characters by its keys. A
// detector follows its run's weight as it goes, keeping the stretch of
// greatest weight (the best sum of a contiguous stretch); the runs it ends
// wait until no run still open can share bytes with them, and are decided
// then.
#include "dump/text/text_runs.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dump/text/code_page_map.h"
#include "dump/text/text_forms.h"

namespace {

constexpr signed char WEIGHT_OUTSIDE = -6;
constexpr signed char WEIGHT_UTF16_ASCII = 3;
constexpr signed char WEIGHT_UTF8_JIS = 4;
constexpr uint64_t ASCII_RANK = 2;
constexpr signed char WEIGHT_WORD_BYTE = 1;
constexpr unsigned WORD_BYTES = 4;
constexpr unsigned WORD_BYTES_UTF8 = 5;
// 、 and 。 in UTF-16: text read a byte off seldom makes them.
constexpr signed char WEIGHT_UTF16_STOP = 5;
// A UTF-16 run's first or last character that text seldom has there.
constexpr int EDGE_PENALTY = 4;
constexpr unsigned char STEP_LONG = 0x80;
// Flags beside a pair's bytes, so that a parse reads one table: the pair
// begins a seed; the pair's first byte (UTF-16: the unit) is a break.
constexpr unsigned char STEP_SEED = 0x20;
constexpr unsigned char STEP_BREAK = 0x40;
constexpr unsigned char STEP_BYTES = 0x87;

// The bytes read at a time; a window holds them after the open runs.
constexpr size_t BLOCK = TEXT_RUN_BLOCK;
// Runs decided but not yet reported at most, and the text they hold, before
// they are decided without waiting for the runs still open (which happens
// only with every run reported, where runs of many encodings overlap).
constexpr size_t PENDING_MAX = 1 << 16;
constexpr size_t PENDING_TEXT_MAX = 8 * BLOCK;
// The texts of the runs waiting to be decided are held in pieces of about
// this many bytes: a block's runs of every encoding may hold tens of MiB of
// text, more than a 32-bit process can be sure to find in one piece.
constexpr size_t ARENA_CHUNK = 1 << 20;

// A new piece of the arena, with room for the text that ends it.
void AddArenaChunk(std::vector<std::string>* arena)
{
    arena->emplace_back();
    arena->back().reserve(ARENA_CHUNK + ARENA_CHUNK / 8);
}

// A character of this weight or more (kana; ASCII in UTF-16) is a seed:
// a run without one is not kept unless every run is asked for, so the
// detectors parse only around seeds.
constexpr int SEED_WEIGHT = 3;

struct StepTable {
    // The form's bytes (0 where it ends a run; STEP_LONG: read it whole)
    // and its weight side by side: one load a character.
    struct Pair {
        unsigned char bytes;
        signed char weight;
    } pairs[TEXT_PAIRS];
    // Bytes (UTF-16: code units) that a seed may begin with, and bytes that
    // no shown form holds, after which a parse starts afresh (UTF-16: the
    // units that end a run and are no low surrogate).
    bool seeds[256];
    bool seedPairs[TEXT_PAIRS];
    bool breaks[TEXT_PAIRS];
};

struct Candidate {
    uint64_t start;
    uint64_t end;
    uint64_t characters;
    int score;
    RunEncoding encoding;
    size_t textChunk;  // in the finder's arena
    size_t textAt;
    size_t textLength;
};

struct RunState {
    bool active;
    bool multi;          // holds a byte that is not ASCII
    bool bestSeeded;     // its stretch of greatest weight holds a seed
    uint64_t seeds;      // its characters of SEED_WEIGHT
    uint64_t currentSeeds;
    uint64_t ascii;      // its characters of one ASCII byte
    uint64_t currentAscii;
    uint64_t bestAscii;
    uint64_t start;
    uint64_t end;
    uint64_t characters;
    int total;
    int current;         // the weight of the stretch that ends here
    uint64_t currentStart;
    uint64_t currentFirst;
    int best;
    uint64_t bestStart;
    uint64_t bestEnd;
    uint64_t bestCharacters;
};

struct Detector {
    RunEncoding encoding;
    unsigned align;
    const DumpTextTable* table;
    const StepTable* steps;
    uint64_t cursor;
    uint64_t parseUntil;  // parsed form by form up to here, then from seed to seed
    std::vector<uint64_t> seeds;  // where seeds may begin in the window, found for all detectors at once
    size_t nextSeed;
    bool asciiBefore;    // UTF-16: the character before was ASCII, weighed 0 so far
    bool asciiCounted;   // and it has been counted since
    unsigned wordLength; // a byte encoding: the ASCII word bytes just before
    RunState run;
    std::string text;  // a table's run: its text so far
};

uint32_t DecodeUtf8(const unsigned char* s, unsigned length)
{
    switch (length) {
    case 1: return s[0];
    case 2: return uint32_t(s[0] & 0x1F) << 6 | (s[1] & 0x3F);
    case 3: return uint32_t(s[0] & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    default: return uint32_t(s[0] & 0x07) << 18 | uint32_t(s[1] & 0x3F) << 12 | uint32_t(s[2] & 0x3F) << 6 | (s[3] & 0x3F);
    }
}

unsigned Utf8Length(unsigned char lead)
{
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

bool IsUtf16(RunEncoding encoding)
{
    return encoding == RUN_UTF16LE || encoding == RUN_UTF16BE;
}

DumpEncoding DumpEncodingOf(RunEncoding encoding)
{
    switch (encoding) {
    case RUN_SHIFT_JIS: return DUMP_ENCODING_SHIFT_JIS;
    case RUN_EUC_JP: return DUMP_ENCODING_EUC_JP;
    case RUN_UTF8: return DUMP_ENCODING_UTF8;
    case RUN_UTF16LE: return DUMP_ENCODING_UTF16LE;
    default: return DUMP_ENCODING_UTF16BE;
    }
}

// The weight of each row of JIS X 0208 (rows 1 to 94; the rows it leaves
// empty hold the code pages' additions, which it cannot write).
signed char RowWeight(int row)
{
    if (row == 1 || (row >= 16 && row <= 47))
        return 1;
    if (row == 3)
        return 0;
    if (row == 4)
        return 4;
    if (row == 5)
        return 3;
    if (row == 2 || (row >= 6 && row <= 8) || (row >= 48 && row <= 84))
        return -2;
    return WEIGHT_OUTSIDE;
}

} // namespace

struct TextRunFinder {
    TextRunOptions options;
    bool singleDetector;
    signed char weights[BMP_CODE_POINTS];
    signed char utf8Weights[BMP_CODE_POINTS];
    // Only the encodings asked for have tables (some 700 KB each).
    std::unique_ptr<DumpTextTable> tables[DUMP_ENCODING_COUNT];
    std::unique_ptr<StepTable> steps[DUMP_ENCODING_COUNT];
    std::vector<Detector> detectors;
    // The buffers of a scan, released when it ends: a finder kept for more
    // scans holds its tables alone.
    std::vector<Candidate> pending;
    std::vector<std::string> arena;  // pieces of ARENA_CHUNK bytes or so
    std::string scratch;
    std::vector<unsigned char> window;
    std::vector<uint32_t> places;
    std::vector<size_t> pieces;  // where each detector's offers begin in pending
    uint64_t reportedEnd;
    bool (*report)(void*, const TextRun&);
    void* context;
    bool stopped;
};

namespace {

// The weights an encoding's characters take: in UTF-8, where random bytes
// rarely make a character of three bytes, every character of JIS X 0208
// but Greek and Cyrillic weighs at least as much as a seed.
const signed char* WeightsOf(const TextRunFinder& f, RunEncoding encoding)
{
    return encoding == RUN_UTF8 ? f.utf8Weights : f.weights;
}

int WeightOf(const signed char* weights, uint32_t codePoint, bool utf16)
{
    if (codePoint < 0x80)
        return utf16 ? WEIGHT_UTF16_ASCII : 0;
    return codePoint < BMP_CODE_POINTS ? weights[codePoint] : WEIGHT_OUTSIDE;
}

// Every code point JIS X 0208 writes, by its row, as EUC-JP and code page
// 932 map them (they differ for a few symbols).
bool BuildWeights(TextRunFinder* f)
{
    memset(f->weights, WEIGHT_OUTSIDE, sizeof f->weights);
    for (uint32_t c = 0xFF61; c <= 0xFF9F; ++c)
        f->weights[c] = -1;
    uint32_t codePoints[256];
    for (int row = 1; row <= 94; ++row) {
        const unsigned char prefix = static_cast<unsigned char>(0xA0 + row);
        if (!MapEucJpRow(&prefix, 1, codePoints))
            return false;
        for (int cell = 0xA1; cell <= 0xFE; ++cell)
            if (codePoints[cell] && codePoints[cell] < BMP_CODE_POINTS)
                f->weights[codePoints[cell]] = RowWeight(row);
    }
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        if (!MapCp932Row(static_cast<unsigned char>(lead), codePoints))
            return false;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const uint32_t cp = codePoints[trail];
            if (!cp || cp >= BMP_CODE_POINTS || f->weights[cp] != WEIGHT_OUTSIDE)
                continue;
            const int row = (lead < 0xA0 ? lead - 0x81 : lead - 0xC1) * 2 + (trail >= 0x9F ? 2 : 1);
            f->weights[cp] = RowWeight(row);
        }
    }
    f->weights[0x30FC] = 3;  // the prolonged sound mark, in row 1
    memcpy(f->utf8Weights, f->weights, sizeof f->weights);
    for (int row = 1; row <= 84; ++row) {
        if (row == 6 || row == 7 || (row >= 9 && row <= 15))
            continue;
        const unsigned char prefix = static_cast<unsigned char>(0xA0 + row);
        MapEucJpRow(&prefix, 1, codePoints);
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            const uint32_t cp = codePoints[cell];
            if (cp >= 0x800 && cp < BMP_CODE_POINTS && f->utf8Weights[cp] < WEIGHT_UTF8_JIS)
                f->utf8Weights[cp] = WEIGHT_UTF8_JIS;
        }
    }
    return true;
}

void BuildSteps(const TextRunFinder& f, const DumpTextTable& table, bool utf16, bool bigEndian, StepTable* steps)
{
    const signed char* weightTable = table.encoding == DUMP_ENCODING_UTF8 ? f.utf8Weights : f.weights;
    for (size_t index = 0; index < TEXT_PAIRS; ++index) {
        const unsigned char info = table.infos[index];
        unsigned char bytes = 0;
        int weight = 0;
        const unsigned first = index & 0xFF;
        const unsigned second = index >> 8;
        if (info & TEXT_LONG_FORM) {
            bytes = STEP_LONG;
        } else if (info & TEXT_SHOWN) {
            const DumpTextForm form = FormOfPair(table, index);
            bytes = static_cast<unsigned char>(form.formBytes);
            unsigned char utf8[8];
            memcpy(utf8, &form.text, sizeof utf8);
            const uint32_t cp = DecodeUtf8(utf8, form.utf8Length);
            weight = WeightOf(weightTable, cp, utf16);
            if (utf16 && (cp == 0x3001 || cp == 0x3002))
                weight = WEIGHT_UTF16_STOP;
        } else if (utf16 ? (bigEndian ? first == 0 && second == '\t' : first == '\t' && second == 0)
                         : first == '\t') {
            // TAB is part of a run, though the text column shows it as a dot.
            bytes = static_cast<unsigned char>(utf16 ? 2 : 1);
            weight = utf16 ? WEIGHT_UTF16_ASCII : 0;
        }
        steps->pairs[index].bytes = bytes;
        steps->pairs[index].weight = static_cast<signed char>(weight);
    }
    memset(steps->seeds, 0, sizeof steps->seeds);
    for (size_t index = 0; index < TEXT_PAIRS; ++index)
        steps->seedPairs[index] = steps->pairs[index].bytes != 0 && steps->pairs[index].bytes != STEP_LONG
                               && steps->pairs[index].weight >= SEED_WEIGHT;
    // UTF-8's characters of three bytes are read whole: a pair is a seed's
    // when a code point it may begin weighs as one.
    if (table.encoding == DUMP_ENCODING_UTF8)
        for (uint32_t cp = 0x800; cp < BMP_CODE_POINTS; ++cp)
            if (weightTable[cp] >= SEED_WEIGHT)
                steps->seedPairs[DumpTextIndex(static_cast<unsigned char>(0xE0 | cp >> 12),
                                               static_cast<unsigned char>(0x80 | (cp >> 6 & 0x3F)))] = true;
    if (utf16) {
        for (size_t index = 0; index < TEXT_PAIRS; ++index) {
            const unsigned high = bigEndian ? index & 0xFF : index >> 8;
            if (steps->seedPairs[index])
                steps->seeds[high] = true;
            steps->breaks[index] = steps->pairs[index].bytes == 0 && !(high >= 0xDC && high <= 0xDF);
        }
        return;
    }
    bool inForm[256] = {};
    for (size_t index = 0; index < TEXT_PAIRS; ++index) {
        const unsigned char n = steps->pairs[index].bytes;
        if (n == 0)
            continue;
        inForm[index & 0xFF] = true;
        if (n != 1)
            inForm[index >> 8] = true;
        if (steps->seedPairs[index])
            steps->seeds[index & 0xFF] = true;
    }
    for (size_t index = 0; index < TEXT_PAIRS; ++index)
        steps->breaks[index] = !inForm[index & 0xFF];
}

void FoldFlags(StepTable* steps)
{
    for (size_t index = 0; index < TEXT_PAIRS; ++index)
        steps->pairs[index].bytes = static_cast<unsigned char>(steps->pairs[index].bytes
                                                               | (steps->seedPairs[index] ? STEP_SEED : 0)
                                                               | (steps->breaks[index] ? STEP_BREAK : 0));
}

inline void StartRun(RunState& r, uint64_t at)
{
    r.active = true;
    r.multi = false;
    r.bestSeeded = false;
    r.seeds = r.currentSeeds = 0;
    r.ascii = r.currentAscii = r.bestAscii = 0;
    r.start = at;
    r.end = at;
    r.characters = 0;
    r.total = 0;
    r.current = 0;
    r.currentStart = at;
    r.currentFirst = 0;
    r.best = INT_MIN;
    r.bestStart = r.bestEnd = at;
    r.bestCharacters = 0;
}

// One more character of n bytes at at, of weight w.
inline void Step(RunState& r, uint64_t at, unsigned n, int w, bool multi)
{
    if (!r.active)
        StartRun(r, at);
    if (r.current < 0) {
        r.current = 0;
        r.currentStart = at;
        r.currentFirst = r.characters;
        r.currentAscii = r.ascii;
        r.currentSeeds = r.seeds;
    }
    r.ascii += !multi;
    r.current += w;
    r.total += w;
    ++r.characters;
    r.multi |= multi;
    // An ASCII word of a byte encoding weighs, but is no seed.
    r.seeds += multi && w >= SEED_WEIGHT;
    r.end = at + n;
    if (r.current > r.best || (r.current == r.best && r.currentStart == r.bestStart)) {
        r.best = r.current;
        r.bestStart = r.currentStart;
        r.bestEnd = r.end;
        r.bestCharacters = r.characters - r.currentFirst;
        r.bestAscii = r.ascii - r.currentAscii;
        r.bestSeeded = r.seeds > r.currentSeeds;
    }
}

void ReportNow(TextRunFinder& f, const Candidate& c, const char* text)
{
    if (f.stopped)
        return;
    const TextRun run{c.start, c.end - c.start, c.encoding, text, c.textLength, c.characters, c.score};
    if (!f.report(f.context, run))
        f.stopped = true;
}

// The text of bytes[start, end) as detector d read them.
void AppendRunText(const Detector& d, const unsigned char* bytes, size_t start, size_t end, std::string* out)
{
    if (d.encoding == RUN_ASCII) {
        out->append(reinterpret_cast<const char*>(bytes + start), end - start);
        return;
    }
    for (size_t p = start; p < end;) {
        const DumpTextForm form = ReadForm(*d.table, bytes + p, end - p);
        if (!form.shown) {
            out->push_back('\t');
            p += d.align;
            continue;
        }
        char utf8[8];
        memcpy(utf8, &form.text, sizeof utf8);
        out->append(utf8, form.utf8Length);
        p += form.formBytes;
    }
}

void DecidePending(TextRunFinder& f, uint64_t boundary);

void Offer(TextRunFinder& f, Candidate c, const Detector& d, const unsigned char* window, uint64_t base)
{
    if (c.start < f.reportedEnd)
        return;
    if (!f.singleDetector && (f.arena.empty() || f.arena.back().size() >= ARENA_CHUNK))
        AddArenaChunk(&f.arena);
    std::string& text = f.singleDetector ? f.scratch : f.arena.back();
    if (f.singleDetector)
        text.clear();
    c.textChunk = f.singleDetector ? 0 : f.arena.size() - 1;
    c.textAt = text.size();
    if (d.encoding == RUN_TABLE)
        text += d.text;
    else
        AppendRunText(d, window, static_cast<size_t>(c.start - base), static_cast<size_t>(c.end - base), &text);
    c.textLength = text.size() - c.textAt;
    if (f.singleDetector) {
        ReportNow(f, c, text.data());
        return;
    }
    f.pending.push_back(c);
    // A block of random bytes read for every run may offer hundreds of
    // thousands: they are decided here rather than held to the block's end.
    if (f.pending.size() >= PENDING_MAX || f.arena.size() * ARENA_CHUNK >= PENDING_TEXT_MAX)
        DecidePending(f, 0);
}

// In UTF-16 read a byte off, the character made of the byte beside the
// text is more often than the text's own one that text seldom begins with
// (small kana, the sound marks, the prolonged sound mark, ん, closing
// punctuation) or ends with (opening brackets), or a rare kana.
bool IsIn(const char16_t* list, uint32_t c)
{
    for (; *list; ++list)
        if (*list == c)
            return true;
    return false;
}

const char16_t NO_FIRST[] = u"ぁぃぅぇぉっゃゅょゎゕゖんゝゞ゛゜ァィゥェォッャュョヮヵヶンーヽヾ・、。，．」』）〕】〉》｝］";
const char16_t NO_LAST[] = u"「『（〔【〈《｛［";
const char16_t RARE[] = u"ゎゐゑゔゕゖぢづヮヰヱヴヵヶヷヸヹヺヂヅヲヿゟ゠";

int EdgePenalty(const Detector& d, const unsigned char* first, const unsigned char* last)
{
    const bool le = d.encoding == RUN_UTF16LE;
    const uint32_t a = le ? first[0] | first[1] << 8 : first[0] << 8 | first[1];
    const uint32_t b = le ? last[0] | last[1] << 8 : last[0] << 8 | last[1];
    return (IsIn(NO_FIRST, a) || IsIn(RARE, a) ? EDGE_PENALTY : 0) + (IsIn(NO_LAST, b) || IsIn(RARE, b) ? EDGE_PENALTY : 0);
}

// Ends d's run at its last character and offers what it keeps of it.
void EndRun(TextRunFinder& f, Detector& d, const unsigned char* window, uint64_t base)
{
    RunState& r = d.run;
    r.active = false;
    const uint64_t minimum = f.options.minCharacters;
    // Runs that share bytes are ranked by their weight, ASCII characters
    // of a byte encoding counted ASCII_RANK each: an ASCII run gives way
    // to a run of Japanese that holds it, not to one that cuts it.
    if (d.encoding == RUN_ASCII) {
        if (r.characters >= minimum)
            Offer(f, Candidate{r.start, r.end, r.characters, int(ASCII_RANK * r.characters), d.encoding, 0, 0, 0}, d,
                  window, base);
    } else if (d.encoding == RUN_TABLE) {
        if (r.characters >= minimum)
            Offer(f, Candidate{r.start, r.end, r.characters, r.total, d.encoding, 0, 0, 0}, d, window, base);
    } else if (f.options.anyRun) {
        // A run of ASCII bytes alone is the ASCII detector's.
        if (r.characters >= minimum && (r.multi || IsUtf16(d.encoding)))
            Offer(f, Candidate{r.start, r.end, r.characters, r.best + int(ASCII_RANK * r.ascii), d.encoding, 0, 0, 0},
                  d, window, base);
    } else if (r.bestSeeded) {
        // Shift_JIS text that begins with ASCII after a random lead byte:
        // the stretch starts after the pair the two made, and takes back
        // its ASCII byte.
        if (d.encoding == RUN_SHIFT_JIS && r.bestStart > r.start && r.bestStart >= base + 2) {
            const unsigned char lead = window[r.bestStart - 2 - base];
            const unsigned char trail = window[r.bestStart - 1 - base];
            if (trail >= 0x40 && trail < 0x7F && ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC))) {
                --r.bestStart;
                ++r.bestCharacters;
                ++r.bestAscii;
            }
        }
        const int best = r.best - (IsUtf16(d.encoding) ? EdgePenalty(d, window + (r.bestStart - base),
                                                                      window + (r.bestEnd - 2 - base))
                                                        : 0);
        if (best >= (d.encoding == RUN_UTF8 ? JAPANESE_SCORE_MIN_UTF8 : JAPANESE_SCORE_MIN)
            && r.bestCharacters >= minimum)
            Offer(f, Candidate{r.bestStart, r.bestEnd, r.bestCharacters, best + int(ASCII_RANK * r.bestAscii),
                               d.encoding, 0, 0, 0}, d, window, base);
    }
    d.text.clear();
}

void ScanAscii(TextRunFinder& f, Detector& d, const unsigned char* window, uint64_t base, size_t length, bool end)
{
    static const struct Printable {
        bool of[256];
        Printable() : of()
        {
            for (int c = 0x20; c < 0x7F; ++c)
                of[c] = true;
            of['\t'] = true;
        }
    } PRINTABLE;
    size_t p = static_cast<size_t>(d.cursor - base);
    RunState& r = d.run;
    // Where the run that p is in began; the branch is taken only for the
    // runs long enough to keep, so random bytes cost no misprediction.
    size_t runStart = r.active ? static_cast<size_t>(r.start - base) : p;
    const uint64_t minimum = f.options.minCharacters;
    if (minimum < 64) {
        // 64 bytes at a time: a mask of the printable bytes, and of the
        // breaks that end MIN printable bytes or more; only those cost a
        // branch, and most stretches of random bytes have none.
        uint64_t before = p - runStart >= 64 ? ~uint64_t(0) : p == runStart ? 0 : ~uint64_t(0) << (64 - (p - runStart));
        for (; p + 64 <= length; p += 64) {
            uint64_t printable = 0;
            for (unsigned k = 0; k < 64; ++k)
                printable |= uint64_t(PRINTABLE.of[window[p + k]]) << k;
            const uint64_t breaks = ~printable;
            uint64_t ends = breaks;
            for (unsigned j = 1; j <= minimum && ends; ++j)
                ends &= printable << j | before >> (64 - j);
            while (ends) {
                const unsigned k = static_cast<unsigned>(__builtin_ctzll(ends));
                const uint64_t earlier = breaks & ((uint64_t(1) << k) - 1);
                if (earlier)
                    runStart = p + 64 - static_cast<unsigned>(__builtin_clzll(earlier));
                r.active = true;
                r.start = base + runStart;
                r.end = base + p + k;
                r.characters = p + k - runStart;
                r.total = 0;
                EndRun(f, d, window, base);
                ends &= ends - 1;
            }
            if (breaks)
                runStart = p + 64 - static_cast<unsigned>(__builtin_clzll(breaks));
            before = printable;
        }
    }
    for (; p < length; ++p) {
        const size_t stop = !PRINTABLE.of[window[p]];
        if (__builtin_expect(stop & (p - runStart >= minimum), 0)) {
            r.active = true;
            r.start = base + runStart;
            r.end = base + p;
            r.characters = p - runStart;
            r.total = 0;
            EndRun(f, d, window, base);
        }
        runStart += (p + 1 - runStart) & (0 - stop);
    }
    r.active = runStart < length;
    r.start = base + runStart;
    r.end = base + length;
    r.characters = length - runStart;
    r.total = 0;
    d.cursor = base + p;
    if (end && r.active)
        EndRun(f, d, window, base);
}

// An ASCII character in UTF-16 weighs as a seed only next to another:
// one alone is mostly a byte of text read a byte off, its zero from the
// padding around it. The first of two is counted with the second.
inline int Utf16Weight(Detector& d, const unsigned char* unit, int w)
{
    const bool ascii = d.encoding == RUN_UTF16LE ? unit[1] == 0 && unit[0] < 0x80 : unit[0] == 0 && unit[1] < 0x80;
    if (!ascii) {
        d.asciiBefore = false;
        return w;
    }
    const int counted = d.asciiBefore ? (d.asciiCounted ? w : 2 * w) : 0;
    d.asciiCounted = d.asciiBefore;
    d.asciiBefore = true;
    return counted;
}

// ASCII in a byte encoding: a word (letters, digits, spaces) of
// WORD_BYTES or more next to Japanese text weighs 1 a byte; random bytes
// seldom make one, and in UTF-8 a longer one.
inline int ByteAsciiWeight(Detector& d, unsigned n, unsigned char first, int w)
{
    const bool word = (first >= '0' && first <= '9') || ((first | 0x20) >= 'a' && (first | 0x20) <= 'z') || first == ' ';
    if (n != 1 || !word) {
        d.wordLength = 0;
        return w;
    }
    ++d.wordLength;
    const unsigned k = d.encoding == RUN_UTF8 ? WORD_BYTES_UTF8 : WORD_BYTES;
    return d.wordLength < k ? 0 : d.wordLength == k ? static_cast<int>(k) * WEIGHT_WORD_BYTE : WEIGHT_WORD_BYTE;
}

void ScanForms(TextRunFinder& f, Detector& d, const unsigned char* window, uint64_t base, size_t length, bool end)
{
    const StepTable& steps = *d.steps;
    const DumpTextTable& table = *d.table;
    const bool utf16 = d.align == 2;
    const signed char* weights = WeightsOf(f, d.encoding);
    size_t p = static_cast<size_t>(d.cursor - base);
    // Here every form is whole: its bytes are all in the window.
    const size_t whole = length >= TEXT_FORM_MAX ? length - (TEXT_FORM_MAX - 1) : 0;
    const bool seeking = !f.options.anyRun && !f.options.parseEveryByte;
    const size_t align = d.align;
    // The run in a local record, kept in registers through the loop.
    RunState run = d.run;
    while (p < whole) {
        if (seeking && !run.active && base + p >= d.parseUntil) {
            // The next seed; the parse starts again after the last byte
            // before it that no run holds, or where it stands.
            while (d.nextSeed < d.seeds.size() && d.seeds[d.nextSeed] < base + p)
                ++d.nextSeed;
            size_t seed = d.nextSeed < d.seeds.size() ? static_cast<size_t>(d.seeds[d.nextSeed] - base) : whole;
            if (seed >= whole)
                seed = whole - (whole - p) % align;  // at the detector's parity
            size_t from = seed;
            while (from > p && !(steps.pairs[DumpTextIndex(window[from - align], window[from - align + 1])].bytes & STEP_BREAK))
                from -= align;
            if (seed >= whole && from == p && whole - p > BLOCK) {
                // No place to start again in a block: parse it all.
                d.parseUntil = base + whole;
                continue;
            }
            p = from;
            d.asciiBefore = false;
            d.wordLength = 0;
            if (seed >= whole)
                break;
            d.parseUntil = base + seed + 1;
            continue;
        }
        const size_t index = DumpTextIndex(window[p], window[p + 1]);
        const StepTable::Pair pair = steps.pairs[index];
        unsigned n = pair.bytes & STEP_BYTES;
        int w = pair.weight;
        if (n == STEP_LONG) {
            const DumpTextForm form = ReadForm(table, window + p, TEXT_FORM_MAX);
            n = 0;
            if (form.shown) {
                unsigned char utf8[8];
                memcpy(utf8, &form.text, sizeof utf8);
                n = form.formBytes;
                w = WeightOf(weights, DecodeUtf8(utf8, form.utf8Length), utf16);
            }
        }
        if (n == 0) {
            if (run.active) {
                d.run = run;
                EndRun(f, d, window, base);
                run = d.run;
            }
            d.asciiBefore = false;
            d.wordLength = 0;
            p += d.align;
            continue;
        }
        if (utf16)
            w = Utf16Weight(d, window + p, w);
        else
            w = ByteAsciiWeight(d, n, window[p], w);
        Step(run, base + p, n, w, n > 1 || window[p] >= 0x80);
        p += n;
    }
    d.run = run;
    if (end) {
        // The last bytes, of which a form may be cut by the end.
        while (p < length) {
            const DumpTextForm form = ReadForm(table, window + p, length - p);
            const size_t index = DumpTextIndex(window[p], length - p > 1 ? window[p + 1] : 0);
            unsigned n = 0;
            int w = 0;
            if (form.shown) {
                unsigned char utf8[8];
                memcpy(utf8, &form.text, sizeof utf8);
                n = form.formBytes;
                w = WeightOf(weights, DecodeUtf8(utf8, form.utf8Length), utf16);
            } else if (form.formBytes == steps.pairs[index].bytes) {
                n = form.formBytes;  // TAB
                w = steps.pairs[index].weight;
            }
            if (n == 0) {
                if (d.run.active)
                    EndRun(f, d, window, base);
                d.asciiBefore = false;
                d.wordLength = 0;
                p += d.align;
                continue;
            }
            if (utf16)
                w = Utf16Weight(d, window + p, w);
            else
                w = ByteAsciiWeight(d, n, window[p], w);
            Step(d.run, base + p, n, w, n > 1 || window[p] >= 0x80);
            p += n;
        }
        if (d.run.active)
            EndRun(f, d, window, base);
    }
    d.cursor = base + p;
}

// A table's text: each entry's text joins the run, a line break or an end
// of text ends it, and so does a byte no key begins.
void ScanTable(TextRunFinder& f, Detector& d, const unsigned char* window, uint64_t base, size_t length, bool end)
{
    const CharTable& table = *f.options.table;
    const size_t reach = table.maxKeyLength > 0 ? table.maxKeyLength : 1;
    const size_t whole = end ? length : length >= reach ? length - (reach - 1) : 0;
    size_t p = static_cast<size_t>(d.cursor - base);
    RunState& r = d.run;
    while (p < whole && !f.stopped) {
        const CharEntry* e = MatchCharEntry(table, window + p, length - p);
        if (!e || !e->shown) {
            if (r.active)
                EndRun(f, d, window, base);
            ++p;
            continue;
        }
        const std::string& text = e->text;
        const uint64_t at = base + p;
        const uint64_t after = at + e->keyLength;
        const size_t lineEnd = text.find('\n');
        const size_t before = lineEnd == std::string::npos ? text.size() : lineEnd;
        for (size_t i = 0; i < before;) {
            const unsigned n = Utf8Length(static_cast<unsigned char>(text[i]));
            Step(r, at, e->keyLength, WeightOf(f.weights, DecodeUtf8(reinterpret_cast<const unsigned char*>(&text[i]), n), false),
                 true);
            i += n;
        }
        d.text.append(text, 0, before);
        if (r.active)
            r.end = after;
        if (lineEnd != std::string::npos || e->kind != CHAR_ENTRY_TEXT) {
            if (r.active)
                EndRun(f, d, window, base);
            // The text after the last line break begins the next run.
            const size_t last = text.rfind('\n');
            if (last != std::string::npos && last + 1 < text.size()) {
                for (size_t i = last + 1; i < text.size();) {
                    const unsigned n = Utf8Length(static_cast<unsigned char>(text[i]));
                    Step(r, after, 0, 0, true);
                    i += n;
                }
                d.text.append(text, last + 1, std::string::npos);
            }
        }
        p += e->keyLength;
    }
    d.cursor = base + p;
    if (end && r.active)
        EndRun(f, d, window, base);
}

bool ComesFirst(const Candidate& a, const Candidate& b)
{
    if (a.score != b.score)
        return a.score > b.score;
    if (a.characters != b.characters)
        return a.characters > b.characters;
    if (a.encoding != b.encoding)
        return a.encoding < b.encoding;
    return a.start < b.start;
}

// Decides pending[first, last), runs that share bytes only among
// themselves, and reports those kept.
void Decide(TextRunFinder& f, size_t first, size_t last)
{
    std::vector<size_t> order;
    for (size_t i = first; i < last; ++i)
        order.push_back(i);
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return ComesFirst(f.pending[a], f.pending[b]); });
    std::map<uint64_t, std::pair<uint64_t, size_t>> kept;  // start -> end, index
    for (size_t i : order) {
        const Candidate& c = f.pending[i];
        auto next = kept.lower_bound(c.start);
        if (next != kept.end() && next->first < c.end)
            continue;
        if (next != kept.begin() && std::prev(next)->second.first > c.start)
            continue;
        kept.emplace(c.start, std::make_pair(c.end, i));
    }
    for (const auto& k : kept) {
        const Candidate& c = f.pending[k.second.second];
        ReportNow(f, c, f.arena[c.textChunk].data() + c.textAt);
        if (c.end > f.reportedEnd)
            f.reportedEnd = c.end;
    }
}

// Decides the pending runs that no run still open can share bytes with:
// those that end at or before boundary with all the runs they overlap.
void DecidePending(TextRunFinder& f, uint64_t boundary)
{
    std::vector<Candidate>& pending = f.pending;
    const auto before = [](const Candidate& a, const Candidate& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    };
    // Each detector offers its runs in order: the pieces are merged, or
    // sorted when one is out of order.
    std::vector<size_t>& pieces = f.pieces;
    pieces.push_back(pending.size());
    bool inOrder = true;
    for (size_t k = 0; k + 1 < pieces.size() && inOrder; ++k)
        inOrder = std::is_sorted(pending.begin() + static_cast<std::ptrdiff_t>(pieces[k]),
                                 pending.begin() + static_cast<std::ptrdiff_t>(pieces[k + 1]), before);
    if (inOrder) {
        for (size_t k = 1; k + 1 < pieces.size(); ++k)
            std::inplace_merge(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pieces[k]),
                               pending.begin() + static_cast<std::ptrdiff_t>(pieces[k + 1]), before);
    } else {
        std::sort(pending.begin(), pending.end(), before);
    }
    size_t i = 0;
    while (i < pending.size()) {
        size_t j = i + 1;
        uint64_t end = pending[i].end;
        while (j < pending.size() && pending[j].start < end) {
            end = std::max(end, pending[j].end);
            ++j;
        }
        if (end > boundary && pending.size() < PENDING_MAX && f.arena.size() * ARENA_CHUNK < PENDING_TEXT_MAX)
            break;
        if (j == i + 1) {
            ReportNow(f, pending[i], f.arena[pending[i].textChunk].data() + pending[i].textAt);
            f.reportedEnd = std::max(f.reportedEnd, pending[i].end);
        } else {
            Decide(f, i, j);
        }
        i = j;
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(i));
    pieces.assign(1, 0);
    if (pending.empty()) {
        f.arena.clear();
    } else if (f.arena.size() * ARENA_CHUNK >= PENDING_TEXT_MAX / 2) {
        // The texts still waiting are copied into new pieces only when
        // that frees half the arena: while most of it waits, copying
        // would double it.
        size_t waiting = 0;
        for (const Candidate& c : pending)
            waiting += c.textLength;
        if (waiting > f.arena.size() * ARENA_CHUNK / 2)
            return;
        std::vector<std::string> kept;
        for (Candidate& c : pending) {
            if (kept.empty() || kept.back().size() >= ARENA_CHUNK)
                AddArenaChunk(&kept);
            const size_t at = kept.back().size();
            kept.back().append(f.arena[c.textChunk], c.textAt, c.textLength);
            c.textChunk = kept.size() - 1;
            c.textAt = at;
        }
        f.arena.swap(kept);
    }
}

// The places where a seed may begin, for every detector that seeks them,
// in one pass over window[from, whole): a byte that may begin a seed's form
// or be the high byte of a UTF-16 seed, then its pair checked.
void CollectSeeds(TextRunFinder& f, const unsigned char* window, uint64_t base, size_t from, size_t whole)
{
    uint16_t candidates[256] = {};  // by byte: the detectors it may be a seed's first (or high) byte for
    Detector* ds[16];
    const size_t count = f.detectors.size() < 16 ? f.detectors.size() : 16;
    for (size_t i = 0; i < count; ++i) {
        Detector& d = f.detectors[i];
        ds[i] = &d;
        d.seeds.clear();
        d.nextSeed = 0;
        if (!d.steps)
            continue;
        for (int b = 0; b < 256; ++b)
            if (d.steps->seeds[b])
                candidates[b] |= static_cast<uint16_t>(1u << i);
    }
    // The places of bytes that may begin a seed, gathered with no branch
    // (they are too many and too random to predict), then checked.
    constexpr size_t CHUNK = 1 << 14;
    std::vector<uint32_t>& places = f.places;
    places.resize(CHUNK);
    uint32_t* out = places.data();
    for (size_t chunk = from; chunk < whole; chunk += CHUNK) {
        const size_t stop = std::min(whole, chunk + CHUNK);
        size_t found = 0;
        for (size_t p = chunk; p < stop; ++p) {
            out[found] = static_cast<uint32_t>(p);
            found += candidates[window[p]] != 0;
        }
        for (size_t k = 0; k < found; ++k) {
            const size_t p = out[k];
            unsigned mask = candidates[window[p]];
            while (mask) {
                const unsigned i = static_cast<unsigned>(__builtin_ctz(mask));
                mask &= mask - 1;
                Detector& d = *ds[i];
                // The form's start: the byte itself, or for UTF-16 the unit
                // whose high byte it is, at the detector's parity.
                size_t at = p;
                if (d.align == 2) {
                    if (d.encoding == RUN_UTF16LE) {
                        if (p == 0)
                            continue;
                        at = p - 1;
                    }
                    if (((base + at) & 1) != (d.cursor & 1))
                        continue;
                }
                if (at >= from && (d.steps->pairs[DumpTextIndex(window[at], window[at + 1])].bytes & STEP_SEED))
                    d.seeds.push_back(base + at);
            }
        }
    }
}

// Whether no run is open and the window holds zeros alone from every
// detector's place on (a table may read zeros: never with one).
bool IsZeroBlock(const TextRunFinder& f, const unsigned char* window, uint64_t base, size_t length)
{
    uint64_t from = base + length;
    for (const Detector& d : f.detectors) {
        if (d.run.active || d.encoding == RUN_TABLE)
            return false;
        from = std::min(from, d.cursor);
    }
    size_t p = static_cast<size_t>(from - base);
    for (; p < length && p % 8 != 0; ++p)
        if (window[p] != 0)
            return false;
    uint64_t any = 0;
    for (; p + 64 <= length; p += 64) {
        uint64_t words[8];
        memcpy(words, window + p, sizeof words);
        for (uint64_t w : words)
            any |= w;
        if (any != 0)
            return false;
    }
    for (; p < length; ++p)
        any |= window[p];
    return any == 0;
}

void AddDetector(TextRunFinder* f, RunEncoding encoding, uint64_t cursor)
{
    Detector d{};
    d.encoding = encoding;
    d.align = IsUtf16(encoding) ? 2 : 1;
    if (encoding != RUN_ASCII && encoding != RUN_TABLE) {
        const DumpEncoding e = DumpEncodingOf(encoding);
        d.table = f->tables[e].get();
        d.steps = f->steps[e].get();
    }
    d.cursor = cursor;
    f->detectors.push_back(d);
}

} // namespace

const char* RunEncodingName(RunEncoding encoding)
{
    static const char* const NAMES[RUN_ENCODING_COUNT] = {"ascii",    "shift_jis", "euc-jp", "utf-8",
                                                          "utf-16le", "utf-16be",  "table"};
    return NAMES[encoding];
}

TextRunFinder* NewTextRunFinder(const TextRunOptions& options, RunEncoding* missing)
{
    std::unique_ptr<TextRunFinder> f(new TextRunFinder);
    f->options = options;
    if (f->options.minCharacters == 0)
        f->options.minCharacters = 1;
    const unsigned wanted = options.encodings;
    const bool byteEncodings = (wanted & (1u << RUN_SHIFT_JIS | 1u << RUN_EUC_JP | 1u << RUN_UTF8)) != 0;
    // A table alone is ranked against nothing: its weights may stay 0.
    const bool needsWeights = (wanted & (RUN_ENCODINGS_BUILT_IN & ~1u)) != 0;
    memset(f->weights, 0, sizeof f->weights);
    if (needsWeights && !BuildWeights(f.get())) {
        *missing = RUN_SHIFT_JIS;
        return nullptr;
    }
    // ASCII first: it wins ties.
    if ((wanted & 1u << RUN_ASCII) || byteEncodings)
        AddDetector(f.get(), RUN_ASCII, 0);
    for (int e = RUN_SHIFT_JIS; e <= RUN_UTF16BE; ++e) {
        const RunEncoding encoding = static_cast<RunEncoding>(e);
        if (!(wanted & 1u << e))
            continue;
        const DumpEncoding dump = DumpEncodingOf(encoding);
        f->tables[dump] = std::make_unique<DumpTextTable>();
        f->steps[dump] = std::make_unique<StepTable>();
        if (!BuildDumpTextTable(dump, f->tables[dump].get())) {
            *missing = encoding;
            return nullptr;
        }
        BuildSteps(*f, *f->tables[dump], IsUtf16(encoding), encoding == RUN_UTF16BE, f->steps[dump].get());
        FoldFlags(f->steps[dump].get());
        AddDetector(f.get(), encoding, 0);
        if (IsUtf16(encoding))
            AddDetector(f.get(), encoding, 1);
    }
    if ((wanted & 1u << RUN_TABLE) && options.table)
        AddDetector(f.get(), RUN_TABLE, 0);
    f->singleDetector = f->detectors.size() == 1;
    return f.release();
}

void DeleteTextRunFinder(TextRunFinder* finder)
{
    delete finder;
}

namespace {

// Frees what one scan allocated (the window alone is 3 MiB): a process that
// keeps finders for several option sets, or runs in a 32-bit address
// space, holds their tables and no more.
void ReleaseScanBuffers(TextRunFinder& f)
{
    std::vector<unsigned char>().swap(f.window);
    std::vector<Candidate>().swap(f.pending);
    std::vector<std::string>().swap(f.arena);
    std::string().swap(f.scratch);
    std::vector<uint32_t>().swap(f.places);
    std::vector<size_t>().swap(f.pieces);
    for (Detector& d : f.detectors) {
        std::vector<uint64_t>().swap(d.seeds);
        std::string().swap(d.text);
    }
}

TextRunResult ScanSource(TextRunFinder& f, DumpSource source)
{
    f.stopped = false;
    f.reportedEnd = 0;
    f.pending.clear();
    f.pieces.assign(1, 0);
    f.arena.clear();
    for (size_t i = 0; i < f.detectors.size(); ++i) {
        Detector& d = f.detectors[i];
        d.cursor = d.align == 2 && i > 0 && f.detectors[i - 1].encoding == d.encoding ? 1 : 0;
        d.run = RunState{};
        d.parseUntil = 0;
        d.asciiBefore = d.asciiCounted = false;
        d.wordLength = 0;
        d.text.clear();
    }
    // The window: the bytes of the runs still open, then a block; padded
    // so that a pair may be read at its last byte.
    const size_t capacity = TEXT_RUN_BYTES_MAX + 2 * BLOCK + 64;
    f.window.assign(capacity + TEXT_FORM_MAX, 0);
    unsigned char* window = f.window.data();
    uint64_t base = 0;
    size_t length = 0;
    bool end = false;
    TextRunResult result{DUMP_OK, 0, 0};
    while (!end && !f.stopped) {
        // Runs too long to hold are cut; the bytes before every open run go.
        uint64_t keep = base + length;
        for (Detector& d : f.detectors) {
            if (d.run.active && d.run.start + TEXT_RUN_BYTES_MAX < base + length)
                EndRun(f, d, window, base);
            keep = std::min(keep, d.run.active ? d.run.start : d.cursor);
        }
        const size_t drop = static_cast<size_t>(keep - base);
        memmove(window, window + drop, length - drop);
        base = keep;
        length -= drop;
        size_t got = 0;
        int sysError = 0;
        if (!source.read(source.context, window + length, BLOCK, &got, &sysError)) {
            result.error = DUMP_READ_FAILED;
            result.sysError = sysError;
            return result;
        }
        result.bytesRead += got;
        end = got < BLOCK;
        length += got;
        memset(window + length, 0, TEXT_FORM_MAX);
        if (IsZeroBlock(f, window, base, length)) {
            // Zeros end a run in every encoding: a sparse file's holes go
            // by at the speed of reading them.
            for (Detector& d : f.detectors)
                d.cursor = base + length - (base + length - d.cursor) % d.align;
            continue;
        }
        if (!f.options.anyRun && !f.options.parseEveryByte) {
            uint64_t from = base + length;
            for (const Detector& d : f.detectors)
                if (d.steps)
                    from = std::min(from, d.cursor);
            const size_t whole = length >= TEXT_FORM_MAX ? length - (TEXT_FORM_MAX - 1) : 0;
            if (from < base + whole)
                CollectSeeds(f, window, base, static_cast<size_t>(from - base), whole);
        }
        for (Detector& d : f.detectors) {
            if (d.encoding == RUN_ASCII)
                ScanAscii(f, d, window, base, length, end);
            else if (d.encoding == RUN_TABLE)
                ScanTable(f, d, window, base, length, end);
            else
                ScanForms(f, d, window, base, length, end);
            if (f.pending.size() != f.pieces.back())
                f.pieces.push_back(f.pending.size());
        }
        if (!f.singleDetector) {
            uint64_t boundary = UINT64_MAX;
            if (!end)
                for (const Detector& d : f.detectors)
                    boundary = std::min(boundary, d.run.active ? d.run.start : d.cursor);
            DecidePending(f, boundary);
        }
    }
    if (f.stopped)
        result.error = DUMP_WRITE_FAILED;
    return result;
}

} // namespace

TextRunResult FindTextRuns(TextRunFinder* finder, DumpSource source, bool (*report)(void* context, const TextRun& run),
                           void* context)
{
    finder->report = report;
    finder->context = context;
    const TextRunResult result = ScanSource(*finder, source);
    ReleaseScanBuffers(*finder);
    return result;
}
