// A view of a dump's data lines, as the line loop (range_writer.cpp) sees
// it: how a block of full lines is written, how one line is written alone,
// and what a line carries into the next. The loop does the rest for every
// view: the batching into the output buffer, the short and the wide lines,
// the squeezing, the second thread. The views are listed in
// stream/line_views.h; the loop calls a view once per block of lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dump/dump.h"

// The most text one line of any view takes before its address is widened
// (a line read through a table of characters is the longest), and the
// most bytes a view may write past the end of its lines.
constexpr size_t DUMP_VIEW_LINE_MAX = 2048;
constexpr size_t DUMP_VIEW_SPARE_MAX = 64;
// The most bytes of the dump one character shown may take, and so what a
// line reads after its end to learn what it carries into the next.
constexpr size_t DUMP_VIEW_CARRY_MAX = 8;

// What a line carries into the next: how many of its first bytes belong
// to a character shown on the line before, and their kind (ByteKind of
// color/color_lines.h; the plain views leave it as it is).
struct CarriedCharacter {
    unsigned bytes;
    unsigned char kind;
};

class DumpLineView {
public:
    // The most text one line takes (at most DUMP_VIEW_LINE_MAX), and how
    // many bytes the writers may write past it (at most
    // DUMP_VIEW_SPARE_MAX).
    virtual size_t LineMax() const = 0;
    virtual size_t Spare() const = 0;
    // How many bytes of the dump a full line needs after it to be written
    // by WriteFullLines.
    virtual size_t BatchFollowing() const { return 0; }

    // lineCount full lines from bytes, the first at address, all below
    // 2^32, the last followed by following bytes of the dump (at least
    // BatchFollowing()). Returns the length written.
    virtual size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                                  size_t following) = 0;
    // The line of bytes[0..count) (count 1..16) at the low 32 bits of its
    // address, followed by following bytes of the dump. Returns its length.
    virtual size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                             size_t following) = 0;

    // The header the lines go under, asked after the first Look.
    virtual const char* Header() const { return DUMP_HEADER; }
    // Sees each block whole, at its shown address, before its lines are
    // written or passed over; lineAfter as in WriteRangeWith.
    virtual void Look(const unsigned char*, size_t, uint64_t, bool) {}

    // Whether a line may carry a character into the next; the views that
    // do not ignore the calls below.
    virtual bool Carries() const { return false; }
    virtual CarriedCharacter Carried() const { return CarriedCharacter{0, 0}; }
    virtual void SetCarried(CarriedCharacter) {}
    // What the full line at bytes, followed by following bytes of the
    // dump, carries on when in is carried into it: the line is read, not
    // written, to at most DUMP_VIEW_CARRY_MAX - 1 bytes after it; less
    // than DUMP_VIEW_CARRY_MAX bytes are carried.
    virtual CarriedCharacter CarryOver(const unsigned char*, size_t, CarriedCharacter in) const { return in; }

    // Readies this view, a second of first's kind, to write lines on the
    // second thread: takes what first holds that its lines do not change
    // (a guess).
    virtual void Follow(const DumpLineView&) {}

protected:
    ~DumpLineView() = default;
};
