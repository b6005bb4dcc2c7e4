// The dump of a byte range in any view, for the dump job: the request
// picks a view of the lines (line_views.h), or a guess picks one after the
// first block, and the line loop of range_writer.cpp writes with it.
//
// A line's path: WriteDumpBytes -> DumpViews::Choose (the view) ->
// WriteRangeWith (reading blocks) -> WriteSqueezedLines when squeezed ->
// WriteLinesOnThreads (the second thread's share) -> WriteViewLines (the
// batches, the lines alone) -> the view's WriteFullLines or WriteLine.
#include <new>

#include "dump/stream/range_dump.h"
#include "dump/stream/line_views.h"
#include "dump/stream/range_writer.h"

namespace {

// The lines of a dump whose encoding is guessed from its first block,
// written by the exact view or the rendered one once it is.
class GuessedLinesView final : public DumpLineView {
public:
    GuessedLinesView(DumpLineView* exact, DumpLineView* rendered, DumpTextTable* table, bool rawSjis, bool ascii,
                     uint64_t end, uint64_t displayOffset)
        : exact_(exact), rendered_(rendered), table_(table), rawSjis_(rawSjis), ascii_(ascii), end_(end),
          displayOffset_(displayOffset)
    {
    }

    size_t LineMax() const override { return Chosen().LineMax(); }
    size_t Spare() const override { return Chosen().Spare(); }
    size_t BatchFollowing() const override { return Chosen().BatchFollowing(); }
    size_t WriteFullLines(char* dst, const unsigned char* bytes, size_t lineCount, uint32_t address,
                          size_t following) override
    {
        return Chosen().WriteFullLines(dst, bytes, lineCount, address, following);
    }
    size_t WriteLine(char* dst, const unsigned char* bytes, size_t count, uint32_t address,
                     size_t following) override
    {
        return Chosen().WriteLine(dst, bytes, count, address, following);
    }
    // The header of the lines chosen, or with no guess (no byte read) of
    // those the exact text would have chosen.
    const char* Header() const override
    {
        return (guessed ? exactChosen : rawSjis_) ? DUMP_HEADER : DUMP_RENDERED_HEADER;
    }
    void Look(const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter) override;
    bool Carries() const override { return Chosen().Carries(); }
    CarriedCharacter Carried() const override { return Chosen().Carried(); }
    void SetCarried(CarriedCharacter carried) override { Chosen().SetCarried(carried); }
    CarriedCharacter CarryOver(const unsigned char* line, size_t following, CarriedCharacter in) const override
    {
        return Chosen().CarryOver(line, following, in);
    }
    void Follow(const DumpLineView& first) override
    {
        const GuessedLinesView& guessed = static_cast<const GuessedLinesView&>(first);
        this->guessed = guessed.guessed;
        exactChosen = guessed.exactChosen;
        guess = guessed.guess;
        Chosen().Follow(guessed.Chosen());
    }

    bool guessed = false;      // a guess was made (there were bytes to dump)
    bool exactChosen = false;  // the guess chose the exact view
    EncodingGuess guess = {};

private:
    DumpLineView& Chosen() { return exactChosen ? *exact_ : *rendered_; }
    const DumpLineView& Chosen() const { return exactChosen ? *exact_ : *rendered_; }

    DumpLineView* exact_;
    DumpLineView* rendered_;
    DumpTextTable* table_;
    bool rawSjis_;  // the exact text when the guess is Shift_JIS
    bool ascii_;    // else rendered in printable ASCII, not UTF-8
    uint64_t end_;  // of the range, as shown: a sample that reaches it was cut by it, not by the input's end
    uint64_t displayOffset_;  // the shown address of the input's first byte
};

// Guesses from the first block, whose slack holds the bytes a form may
// read after it.
void GuessedLinesView::Look(const unsigned char* bytes, size_t size, uint64_t address, bool lineAfter)
{
    if (guessed)
        return;
    static_assert(ENCODING_GUESS_SAMPLE <= DUMP_READ_BLOCK_SIZE, "the first block holds the sample");
    const size_t available = size + (lineAfter ? DUMP_LINE_BYTES : 0);
    const size_t sample = available < ENCODING_GUESS_SAMPLE ? available : ENCODING_GUESS_SAMPLE;
    const bool inputGoesOn = lineAfter || available > sample || address + available >= end_;
    guess = GuessDumpEncoding(bytes, sample, address > displayOffset_, inputGoesOn, table_);
    guessed = true;
    exactChosen = rawSjis_ && guess.encoding == DUMP_ENCODING_SHIFT_JIS;
    // Without the platform's mapping, ASCII, which needs none: the exact
    // bytes of another encoding, or on a terminal, are no text to show.
    if (!exactChosen && (ascii_ || !BuildDumpTextTable(guess.encoding, table_)))
        BuildAsciiDumpTextTable(guess.encoding, table_);
}

// Every view a dump may use, the text columns each plain and coloured; a
// request picks one. A second set of them writes on the second thread.
struct DumpViews {
    ExactLinesView exact;
    ColorExactLinesView colorExact;
    TextLinesView text;
    ColorTextLinesView colorText;
    TableLinesView table;
    ColorTableLinesView colorTable;
    GuessedLinesView guessed;

    DumpViews(const DumpView& view, uint64_t end)
        : text(view.table),
          colorText(view.table, view.color && view.text == DUMP_TEXT_UTF8 ? view.pairKinds : nullptr),
          table(view.charTable),
          colorTable(view.charTable),
          guessed(view.color ? static_cast<DumpLineView*>(&colorExact) : &exact,
                  view.color ? static_cast<DumpLineView*>(&colorText) : &text, view.table,
                  view.text == DUMP_TEXT_GUESS_RAW_SJIS || view.text == DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII,
                  view.text == DUMP_TEXT_GUESS_ASCII || view.text == DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII,
                  end > UINT64_MAX - view.displayOffset ? UINT64_MAX : end + view.displayOffset,
                  view.displayOffset)
    {
    }

    // The view asked for.
    DumpLineView& Choose(const DumpView& view)
    {
        switch (view.text) {
        case DUMP_TEXT_SJIS:
            return view.color ? static_cast<DumpLineView&>(colorExact) : exact;
        case DUMP_TEXT_UTF8:
            return view.color ? static_cast<DumpLineView&>(colorText) : text;
        case DUMP_TEXT_TABLE:
            return view.color ? static_cast<DumpLineView&>(colorTable) : table;
        default:
            return guessed;
        }
    }
};

} // namespace

DumpBytesOutcome WriteDumpBytes(DumpSink* out, DumpSource* in, uint64_t start, uint64_t end, const DumpView& view,
                                DumpProgressFunction progress, void* progressContext)
{
    DumpViews views(view, end);
    DumpViews* second = view.secondThread ? new (std::nothrow) DumpViews(view, end) : nullptr;
    DumpLineOptions options;
    options.squeeze = view.squeeze;
    options.displayOffset = view.displayOffset;
    options.secondThread = second ? &second->Choose(view) : nullptr;
    const DumpRangeOutcome range = WriteRangeWith(out, in, start, end, views.Choose(view), options,
                                                  progress, progressContext);
    delete second;
    return DumpBytesOutcome{range.result, range.reached - range.first, views.guessed.guessed, views.guessed.guess};
}
