// The lines of a squeezed dump (squeezed_lines.h): runs of equal lines
// found a slice of a block at a time.
#include "dump/stream/squeezed_lines.h"

#include <algorithm>
#include <cstring>

namespace {


// Whether the full line at bytes[at] repeats the line before it.
bool RepeatsLineBefore(const SqueezeState& state, const unsigned char* bytes, size_t at, size_t size)
{
    if (at + DUMP_LINE_BYTES > size)
        return false;
    const unsigned char* before = at == 0 ? (state.havePrevious ? state.previous : nullptr) : bytes + at - DUMP_LINE_BYTES;
    return before && memcmp(bytes + at, before, DUMP_LINE_BYTES) == 0;
}

// Whether each full line of bytes[at..end) holds the 16 bytes of line: a
// slice at a time with no branch per line, in 16-byte vectors where the
// processor has them (the compiler's vector extension; plain words
// elsewhere), four lines to a step. end - at is a multiple of 64.
typedef uint64_t LineVector __attribute__((vector_size(DUMP_LINE_BYTES)));

bool AllLinesAre(const unsigned char* bytes, size_t at, size_t end, const unsigned char* line)
{
    LineVector pattern;
    memcpy(&pattern, line, sizeof pattern);
    LineVector differ[4] = {};
    for (; at < end; at += 4 * DUMP_LINE_BYTES) {
        for (size_t k = 0; k < 4; ++k) {
            LineVector words;
            memcpy(&words, bytes + at + k * DUMP_LINE_BYTES, sizeof words);
            differ[k] |= words ^ pattern;
        }
    }
    const LineVector all = differ[0] | differ[1] | differ[2] | differ[3];
    return (all[0] | all[1]) == 0;
}

// The end of the run of repeated lines that begins at bytes[at]: whole
// slices of the block that are all the same line are taken at once, the
// rest line by line. The comparison is most of the time of a squeezed dump
// of an input that is mostly one line, such as the zeros of an image.
size_t EndOfRepeats(const SqueezeState& state, const unsigned char* bytes, size_t at, size_t size)
{
    const size_t SLICE = 4096;
    const size_t STEP = 4 * DUMP_LINE_BYTES;
    const size_t whole = size - size % STEP;
    unsigned char line[DUMP_LINE_BYTES];
    memcpy(line, at == 0 ? state.previous : bytes + at - DUMP_LINE_BYTES, DUMP_LINE_BYTES);
    while (at + STEP <= whole) {
        const size_t sliceEnd = at + std::min(SLICE, (whole - at) / STEP * STEP);
        if (!AllLinesAre(bytes, at, sliceEnd, line))
            break;
        at = sliceEnd;
    }
    while (RepeatsLineBefore(state, bytes, at, size))
        at += DUMP_LINE_BYTES;
    return at;
}

// The full lines of bytes[0..size) that a squeezed dump passes over: only
// what each carries into the next line is worked out, by the view unless
// carried knows it already (a run of equal lines asks the same again and
// again).
void PassLines(CarriedLines* carried, DumpLineView& view, const unsigned char* bytes, size_t size, bool lineAfter)
{
    const size_t after = lineAfter ? DUMP_LINE_BYTES : 0;
    CarriedCharacter state = view.Carried();
    for (size_t at = 0; at < size; at += DUMP_LINE_BYTES) {
        const unsigned char* line = bytes + at;
        const size_t following = size + after - at - DUMP_LINE_BYTES;
        // Beyond the end of the dump the block holds zeros, not the input.
        const bool keyed = following >= CARRIED_KEY_BYTES - DUMP_LINE_BYTES && state.bytes < DUMP_VIEW_CARRY_MAX;
        unsigned out;
        unsigned char kind;
        if (keyed && FindCarried(*carried, line, state.bytes, &out, &kind)) {
            state = CarriedCharacter{out, kind};
            continue;
        }
        const unsigned before = state.bytes;
        state = view.CarryOver(line, following, state);
        if (keyed)
            KeepCarried(carried, line, before, state.bytes, state.kind);
    }
    view.SetCarried(state);
}

} // namespace

// Writes the lines of a block of a squeezed dump: those that differ from
// the line before them, and a '*' in place of each run of the others,
// which the view passes over.
bool WriteSqueezedLines(SqueezeState* state, ThreadLines* threads, DumpLineView& view,
                        DumpTextBuffer* buffer, const unsigned char* bytes, size_t size, uint64_t address,
                        bool lineAfter)
{
    size_t at = 0;
    while (at < size) {
        size_t shown = at;
        while (shown < size && !RepeatsLineBefore(*state, bytes, shown, size))
            shown += DUMP_LINE_BYTES;
        shown = shown < size ? shown : size;
        if (shown > at) {
            if (!WriteLinesOnThreads(threads, view, buffer, bytes + at, shown - at, address + at,
                                   shown < size || lineAfter))
                return false;
            state->inRun = false;
        }
        if (shown == size)
            break;
        const size_t repeats = EndOfRepeats(*state, bytes, shown, size);
        if (!state->inRun && !AppendDumpText(buffer, DUMP_SQUEEZE_LINE, DUMP_SQUEEZE_LINE_LENGTH))
            return false;
        state->inRun = true;
        if (view.Carries())
            PassLines(&state->carried, view, bytes + shown, repeats - shown, repeats < size || lineAfter);
        at = repeats;
    }
    if (size >= DUMP_LINE_BYTES) {
        memcpy(state->previous, bytes + size - DUMP_LINE_BYTES, DUMP_LINE_BYTES);
        state->havePrevious = true;
    }
    return true;
}

