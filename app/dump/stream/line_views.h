// The views of a dump's data lines (line_view.h), one for each text column
// and style: the exact Shift_JIS bytes (exact_views.cpp) and an encoding's
// rendering (text_views.cpp), each plain or coloured (color/color_lines.h),
// and the text read through the user's table of characters
// (table_views.cpp, text/table_text.h).
// The dump of a byte range (range_dump.cpp) picks one, or guesses between
// the exact and the rendered one; WriteDump writes the exact plain lines.
// A new text column is a file of its views and an entry in DumpViews
// (range_dump.cpp).
#pragma once

#include "dump/color/color_lines.h"
#include "dump/stream/line_view.h"
#include "dump/text/text_renderer.h"

struct TableText;

// The exact lines of dump.h, by the fastest line formatter.
class ExactLinesView final : public DumpLineView {
public:
    size_t LineMax() const override { return DUMP_LINE_MAX; }
    size_t Spare() const override { return 0; }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;

private:
    DumpCode formatter_ = FastestCode(VECTOR_LINE_FORMATTER);
};

// The exact lines coloured by the kinds of their bytes, by the fastest
// writer of coloured lines.
class ColorExactLinesView final : public DumpLineView {
public:
    size_t LineMax() const override { return COLOR_LINE_MAX; }
    size_t Spare() const override { return COLOR_LINE_SPARE; }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;

private:
    DumpCode writer_ = FastestCode(VECTOR_COLOR_LINES);
};

// The text column rendered from table's encoding (text/text_renderer.h):
// a character the line end cuts is carried into the next line.
class TextLinesView final : public DumpLineView {
public:
    explicit TextLinesView(const DumpTextTable* table) : table_(table) {}
    size_t LineMax() const override { return DUMP_TEXT_LINE_MAX; }
    size_t Spare() const override { return DUMP_TEXT_SPARE; }
    size_t BatchFollowing() const override { return TEXT_FORM_MAX - 1; }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;
    const char* Header() const override { return DUMP_RENDERED_HEADER; }
    bool Carries() const override { return true; }
    CarriedCharacter Carried() const override { return CarriedCharacter{continued_, BYTE_KIND_OTHER}; }
    void SetCarried(CarriedCharacter carried) override { continued_ = carried.bytes; }
    CarriedCharacter CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const override;

private:
    const DumpTextTable* table_;
    DumpCode writer_ = FastestCode(VECTOR_TEXT_LINES);
    unsigned continued_ = 0;
};

// The rendered text column coloured by the kinds of the forms it shows.
// The pair kinds of the table are built with the first lines, once the
// table is (a guess builds it from the first block), unless given.
class ColorTextLinesView final : public DumpLineView {
public:
    ColorTextLinesView(const DumpTextTable* table, const ColorPairKinds* pairKinds);
    size_t LineMax() const override { return COLOR_TEXT_LINE_MAX; }
    size_t Spare() const override { return COLOR_LINE_SPARE; }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;
    const char* Header() const override { return DUMP_RENDERED_HEADER; }
    bool Carries() const override { return true; }
    CarriedCharacter Carried() const override { return CarriedCharacter{state_.continued, state_.continuedKind}; }
    void SetCarried(CarriedCharacter carried) override
    {
        state_ = ColorTextState{carried.bytes, static_cast<ByteKind>(carried.kind)};
    }
    CarriedCharacter CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const override;

private:
    const ColorPairKinds& PairKinds();

    const DumpTextTable* table_;
    ColorTextState state_{0, BYTE_KIND_OTHER};
    bool pairKindsBuilt_;
    ColorPairKinds pairKinds_;
};

// The text column read through a table of characters: an entry the line
// end cuts is shown whole where it starts, and its bytes on the next line
// are carried into it. Its lines are as long as the table's longest entry
// makes them. What the plain and the coloured view share: the table, the
// entry carried and how a line carries it on.
class TableViewBase : public DumpLineView {
public:
    explicit TableViewBase(const TableText* text) : text_(text) {}
    size_t Spare() const override;
    size_t BatchFollowing() const override;
    const char* Header() const override { return DUMP_RENDERED_HEADER; }
    bool Carries() const override { return true; }
    CarriedCharacter Carried() const override { return CarriedCharacter{carried_.continued, carried_.continuedKind}; }
    void SetCarried(CarriedCharacter carried) override
    {
        carried_ = ColorTextState{carried.bytes, static_cast<ByteKind>(carried.kind)};
    }
    CarriedCharacter CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const override;

protected:
    ~TableViewBase() = default;

    const TableText* text_;
    ColorTextState carried_{0, BYTE_KIND_OTHER};
};

class TableLinesView final : public TableViewBase {
public:
    using TableViewBase::TableViewBase;
    size_t LineMax() const override;
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;
};

// The same coloured by the kinds of the entries shown.
class ColorTableLinesView final : public TableViewBase {
public:
    using TableViewBase::TableViewBase;
    size_t LineMax() const override;
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override;
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override;
};

static_assert(COLOR_TEXT_LINE_MAX <= DUMP_VIEW_LINE_MAX && COLOR_LINE_MAX <= DUMP_VIEW_LINE_MAX
                  && DUMP_TEXT_LINE_MAX <= DUMP_VIEW_LINE_MAX,
              "a line of every view fits the loop's line buffer");
static_assert(COLOR_LINE_SPARE <= DUMP_VIEW_SPARE_MAX && DUMP_TEXT_SPARE <= DUMP_VIEW_SPARE_MAX,
              "so do the bytes written past it");
static_assert(TEXT_FORM_MAX <= DUMP_VIEW_CARRY_MAX, "a character carried is kept for a squeezed dump");
