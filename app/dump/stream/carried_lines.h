// What a rendered line carries into the next (the bytes of a character its
// end cuts, and their kind), kept for the last line asked about: the lines
// a squeezed dump passes over are rendered only for it, and a run of equal
// lines asks the same again and again. Used by the squeezed dump
// (squeezed_lines.cpp) for the views that carry a character.
#pragma once

#include <cstring>

#include "dump/stream/line_view.h"

constexpr unsigned char CARRIED_UNKNOWN = 0xFF;

// Keyed by the bytes a line's text is read from, those of every view; by
// what was carried in.
constexpr size_t CARRIED_KEY_BYTES = DUMP_LINE_BYTES + DUMP_VIEW_CARRY_MAX - 1;

struct CarriedLines {
    bool known;
    unsigned char key[CARRIED_KEY_BYTES];
    unsigned char carried[DUMP_VIEW_CARRY_MAX];  // or CARRIED_UNKNOWN
    unsigned char kinds[DUMP_VIEW_CARRY_MAX];    // of the bytes carried on, for coloured lines
};

// Whether what line carries on after in is known; if so, sets *out and
// *kind.
inline bool FindCarried(const CarriedLines& carried, const unsigned char* line, unsigned in, unsigned* out,
                        unsigned char* kind)
{
    if (!carried.known || carried.carried[in] == CARRIED_UNKNOWN || memcmp(carried.key, line, sizeof carried.key) != 0)
        return false;
    *out = carried.carried[in];
    *kind = carried.kinds[in];
    return true;
}

// Keeps what line carries on after in, forgetting another line's answers.
inline void KeepCarried(CarriedLines* carried, const unsigned char* line, unsigned in, unsigned out,
                        unsigned char kind)
{
    if (!carried->known || memcmp(carried->key, line, sizeof carried->key) != 0) {
        memcpy(carried->key, line, sizeof carried->key);
        memset(carried->carried, CARRIED_UNKNOWN, sizeof carried->carried);
        carried->known = true;
    }
    carried->carried[in] = static_cast<unsigned char>(out);
    carried->kinds[in] = kind;
}
