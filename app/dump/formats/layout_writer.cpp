// Plain hex and C arrays: each byte's two digits come from a table of the
// 256 pairs and whole blocks go to the sink, so a byte costs a few stores.
#include "dump/formats/layout_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t LAYOUT_READ_SIZE = 128 * 1024;
// The most a byte takes in C, ",\n  0xHH", and the array's end.
constexpr size_t LAYOUT_OUT_SIZE = LAYOUT_READ_SIZE * 8 + 64;

struct DigitPairs {
    char pairs[512];
};

// pairs[2b] and pairs[2b+1] are byte b's high and low digit; for b = 0xA7 they are 'a' and '7', at
// 334 and 335.
DigitPairs MakeDigitPairs(bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    DigitPairs table;
    for (unsigned b = 0; b < 256; ++b) {
        table.pairs[2 * b] = digits[b >> 4];
        table.pairs[2 * b + 1] = digits[b & 15];
    }
    return table;
}

// WriteLayoutBytes takes these with malloc rather than on the stack; out holds the rendering of
// one whole in block at up to 8 characters a byte.
struct LayoutBuffers {
    unsigned char in[LAYOUT_READ_SIZE];
    char out[LAYOUT_OUT_SIZE];
};

// Where a layout stands between blocks.
struct LayoutState {
    DigitPairs table;
    unsigned columns;
    unsigned column;   // bytes on the current line
    uint64_t bytes;    // written so far
    char x;            // 'x' or 'X'
    char pieces[256][8];  // C: ", 0xHH" of each byte
};

// Each piece is ", 0", then x, then the byte's two digits, then two zero bytes so a piece can be
// copied as 8 at once; pieces[0x0A] is ", 0x0a" in lower case.
void MakePieces(LayoutState* s)
{
    for (unsigned b = 0; b < 256; ++b) {
        memcpy(s->pieces[b], ", 0", 3);
        s->pieces[b][3] = s->x;
        memcpy(s->pieces[b] + 4, s->table.pairs + 2 * b, 2);
        s->pieces[b][6] = s->pieces[b][7] = 0;
    }
}

char* PutPair(char* at, const DigitPairs& table, unsigned char b)
{
    memcpy(at, table.pairs + 2 * b, 2);
    return at + 2;
}

// The digits of count bytes, without line ends.
char* PutDigits(const DigitPairs& table, bool upper, const unsigned char* bytes, size_t count, char* at)
{
    // With SSE2, 16 bytes become 32 digits a step; the table loop below takes what is left, or
    // every byte without SSE2.
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i letters = _mm_set1_epi8(upper ? 'A' - '0' - 10 : 'a' - '0' - 10);
    for (; i + 16 <= count; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        // The 16-bit shift pulls bits across bytes, but the 0x0F mask keeps just each byte's high
        // nibble.
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
        const __m128i low = _mm_and_si128(v, _mm_set1_epi8(0x0F));
        // Interleaving puts each byte's high digit before its low one, in input order.
        __m128i first = _mm_unpacklo_epi8(high, low);
        __m128i second = _mm_unpackhi_epi8(high, low);
        const __m128i nine = _mm_set1_epi8(9);
        // Every nibble gets '0', and those above 9 also get letters: for 10 in lower case, 10 + 48
        // + 39 = 'a'.
        first = _mm_add_epi8(_mm_add_epi8(first, _mm_set1_epi8('0')), _mm_and_si128(_mm_cmpgt_epi8(first, nine), letters));
        second = _mm_add_epi8(_mm_add_epi8(second, _mm_set1_epi8('0')),
                              _mm_and_si128(_mm_cmpgt_epi8(second, nine), letters));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), second);
        at += 32;
    }
#else
    (void)upper;
#endif
    for (; i < count; ++i)
        at = PutPair(at, table, bytes[i]);
    return at;
}

// With columns 0 all digits stay on one line; otherwise each step takes at most what is left of
// the current line, e.g. columns 30 at column 25 with 16 bytes writes 5, a newline, then 11.
char* PlainBlock(LayoutState* s, const unsigned char* bytes, size_t size, char* at)
{
    const bool upper = s->x == 'X';
    for (size_t i = 0; i < size;) {
        size_t n = size - i;
        if (s->columns && n > s->columns - s->column)
            n = s->columns - s->column;
        at = PutDigits(s->table, upper, bytes + i, n, at);
        i += n;
        if (s->columns == 0)
            continue;
        s->column += static_cast<unsigned>(n);
        if (s->column == s->columns) {
            *at++ = '\n';
            s->column = 0;
        }
    }
    s->bytes += size;
    return at;
}

// The first byte of all gets "  0xHH" with no comma, a byte opening a new line gets a comma, a
// newline and "  0xHH", and the rest get ", 0xHH"; column carries across blocks.
char* CBlock(LayoutState* s, const unsigned char* bytes, size_t size, char* at)
{
    for (size_t i = 0; i < size;) {
        if (s->bytes + i == 0 || s->column == s->columns) {
            memcpy(at, ",\n  ", 4);
            // At the very start at stays put, so the comma and newline just written are
            // overwritten by the two spaces.
            at += s->bytes + i == 0 ? 0 : 2;
            memcpy(at, "  ", 2);
            memcpy(at + 2, s->pieces[bytes[i]] + 2, 4);
            at += 6;
            s->column = 1;
            ++i;
            continue;
        }
        size_t n = size - i;
        if (n > s->columns - s->column)
            n = s->columns - s->column;
        // Each ", 0xHH" from a piece of 8, the last 2 overwritten after.
        for (size_t k = 0; k < n; ++k, at += 6)
            memcpy(at, s->pieces[bytes[i + k]], 8);
        i += n;
        s->column += static_cast<unsigned>(n);
    }
    s->bytes += size;
    return at;
}

bool Put(DumpSink* out, const char* text, size_t size, DumpResult* result)
{
    int sysError = 0;
    if (size == 0 || out->write(out->context, text, size, &sysError))
        return true;
    *result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    return false;
}

// Reads up to size bytes, fewer only at the input's end.
bool ReadInput(DumpSource* in, unsigned char* dst, size_t size, size_t* got, DumpResult* result)
{
    int sysError = 0;
    if (in->read(in->context, dst, size, got, &sysError))
        return true;
    *result = DumpFailure(DUMP_READ_FAILED, sysError);
    return false;
}

// Moves the input to start: by seeking, or by reading and dropping.
bool SkipTo(DumpSource* in, uint64_t start, LayoutBuffers* buffers, DumpResult* result)
{
    // A missing or failing seek falls back to reading and dropping; an input that ends before
    // start is no error and leaves nothing to dump.
    if (start == 0 || (in->seek && in->seek(in->context, start)))
        return true;
    for (uint64_t left = start; left > 0;) {
        size_t want = left < LAYOUT_READ_SIZE ? static_cast<size_t>(left) : LAYOUT_READ_SIZE;
        size_t got = 0;
        if (!ReadInput(in, buffers->in, want, &got, result))
            return false;
        if (got == 0)
            return true;
        left -= got;
    }
    return true;
}

} // namespace

DumpResult WriteLayoutBytes(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end, const LayoutView& view,
                            uint64_t* bytesDumped, DumpProgressFunction progress, void* progressContext)
{
    *bytesDumped = 0;
    DumpResult result{DUMP_OK, 0};
    // A failed allocation is reported as a read failure with ENOMEM.
    LayoutBuffers* buffers = static_cast<LayoutBuffers*>(malloc(sizeof(LayoutBuffers)));
    if (!buffers)
        return DumpFailure(DUMP_READ_FAILED, ENOMEM);
    const bool c = view.kind == DUMP_LAYOUT_C;
    // pieces starts zeroed and MakePieces fills it from the table and x, so it must run before any
    // block is rendered.
    LayoutState s = LayoutState{MakeDigitPairs(view.upper), view.columns, 0, 0, view.upper ? 'X' : 'x', {}};
    MakePieces(&s);
    const size_t nameLength = view.name ? strlen(view.name) : 0;
    bool ok = true;
    // Without a name the C layout writes only the elements, with no declaration and no length.
    if (c && view.name)
        ok = Put(out, "unsigned char ", 14, &result) && Put(out, view.name, nameLength, &result) &&
             Put(out, "[] = {\n", 7, &result);
    ok = ok && SkipTo(in, start, buffers, &result);
    // end at or before start dumps nothing, but a named C array still gets its header and a length
    // of 0.
    uint64_t left = end > start ? end - start : 0;
    while (ok && left > 0) {
        size_t want = left < LAYOUT_READ_SIZE ? static_cast<size_t>(left) : LAYOUT_READ_SIZE;
        size_t got = 0;
        if (!ReadInput(in, buffers->in, want, &got, &result))
            break;
        if (got == 0)
            break;
        left -= got;
        char* filled = c ? CBlock(&s, buffers->in, got, buffers->out) : PlainBlock(&s, buffers->in, got, buffers->out);
        ok = Put(out, buffers->out, static_cast<size_t>(filled - buffers->out), &result);
        if (progress)
            progress(progressContext, s.bytes);
        if (got < want)
            break;
    }
    // After a read or write failure the closing text is skipped and result keeps that failure.
    if (result.error == DUMP_OK) {
        char tail[48];
        // C needs a newline after its last element before "};"; plain needs one only for a
        // part-filled line, or when columns 0 put everything on one line.
        const bool lineOpen = c ? s.bytes > 0 : s.column > 0 || (s.columns == 0 && s.bytes > 0);
        ok = !lineOpen || Put(out, "\n", 1, &result);
        if (ok && c && view.name) {
            // E.g. name "data" with bytes 01 02 03 ends with "};", then "unsigned int data_len =
            // 3;".
            const int n = snprintf(tail, sizeof tail, "_len = %llu;\n", static_cast<unsigned long long>(s.bytes));
            ok = Put(out, "};\nunsigned int ", 16, &result) && Put(out, view.name, nameLength, &result) &&
                 Put(out, tail, static_cast<size_t>(n), &result);
        }
    }
    free(buffers);
    *bytesDumped = s.bytes;
    return result;
}

bool LayoutNameFromPath(const char* path, char* name, size_t size)
{
    size_t n = 0;
    // A leading digit gets "__" before the name, so size must leave room for those two and the
    // NUL; e.g. path "2b.bin" gives "__2b_bin".
    const bool digitFirst = path[0] >= '0' && path[0] <= '9';
    if (digitFirst) {
        if (size < 3)
            return false;
        name[n++] = '_';
        name[n++] = '_';
    }
    for (const char* p = path; *p; ++p) {
        const char ch = *p;
        const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
        // Stopping when n + 1 reaches size keeps a byte for the NUL; each byte of a multi-byte
        // character becomes its own '_'.
        if (n + 1 >= size)
            return false;
        name[n++] = alnum ? ch : '_';
    }
    if (n >= size)
        return false;
    name[n] = '\0';
    return true;
}

bool IsLayoutName(const char* text)
{
    size_t n = 0;
    for (; text[n]; ++n) {
        const char ch = text[n];
        const bool letter = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
        // A digit is refused only in the first place, and any non-ASCII byte is refused.
        if (!letter && !(n > 0 && ch >= '0' && ch <= '9'))
            return false;
    }
    return n > 0 && n <= LAYOUT_NAME_MAX;
}
