// The messages of vellumet-dump for a failed job; see report.h.
#include "report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// The character set that EscapeForMessage, and so every Say, escapes text for; it stays
// CHARSET_OTHER until SetMessageCharacterSet is called.
CharacterSet g_messageCharset = CHARSET_OTHER;

// Appends text to dst[*length..size), keeping a NUL after it.
void Append(char* dst, size_t size, size_t* length, const char* text)
{
    // Copying stops while one byte is still free for the NUL, so a long text is cut short without
    // notice; size must be at least 1 and *length below size.
    while (*text && *length + 1 < size)
        dst[(*length)++] = *text++;
    dst[*length] = '\0';
}

void AppendNumber(char* dst, size_t size, size_t* length, unsigned long long value)
{
    // Twenty digits hold the largest 64-bit value, plus the NUL, so 24 bytes never overflow.
    char digits[24];
    size_t n = sizeof digits - 1;
    digits[n] = '\0';
    // Digits are written from the end of the buffer backwards, and do-while makes 0 come out as
    // "0": 305 is stored as 5, then 0, then 3, and digits + n points at "305".
    do {
        digits[--n] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    Append(dst, size, length, digits + n);
}

// "; OUTPUT is left as it was" and the like, or nothing.
void AppendCleanup(char* dst, size_t size, DumpCleanup cleanup, int cleanupError, const char* path)
{
    // dst must already hold a NUL-terminated message, whose end is found with strlen.
    size_t length = strlen(dst);
    if (cleanup == DUMP_OUTPUT_KEPT)
        return;
    Append(dst, size, &length, "; ");
    Append(dst, size, &length, path);
    // Any outcome other than REMOVED, including NOT_REMOVED, reads as " is left as it was", e.g.
    // "; out.bin is left as it was, but the unfinished new file beside it could not be removed:
    // Permission denied".
    Append(dst, size, &length, cleanup == DUMP_OUTPUT_REMOVED ? " not created" : " is left as it was");
    if (cleanup == DUMP_OUTPUT_NOT_REMOVED) {
        Append(dst, size, &length, ", but the unfinished new file beside it could not be removed: ");
        Append(dst, size, &length, strerror(cleanupError));
    }
}

} // namespace

void SetMessageCharacterSet(CharacterSet charset)
{
    g_messageCharset = charset;
}

size_t EscapeForMessage(char* dst, size_t size, const char* text)
{
    // Escapes for the character set last given to SetMessageCharacterSet.
    return EscapeForTerminal(dst, size, text, g_messageCharset);
}

void Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The arguments are read twice, once to measure and once to format, and a va_list may be used
    // only once, so a copy is kept for the second pass.
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    char* text = length >= 0 ? static_cast<char*>(malloc(static_cast<size_t>(length) + 1)) : nullptr;
    // The escaped text is given room for each byte to grow to TERMINAL_ESCAPE_MAX bytes, plus the
    // NUL.
    const size_t shownSize = length >= 0 ? static_cast<size_t>(length) * TERMINAL_ESCAPE_MAX + 1 : 0;
    char* shown = text ? static_cast<char*>(malloc(shownSize)) : nullptr;
    if (shown) {
        vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
        // The whole formatted message is escaped, arguments included, so callers that build their
        // text first pass it through "%s" and it is escaped only once.
        EscapeForMessage(shown, shownSize, text);
        fprintf(stderr, "%s: %s\n", PROGRAM, shown);
    } else {
        // Also printed when vsnprintf cannot measure the message (length below 0), since then
        // neither buffer is allocated.
        fprintf(stderr, "%s: out of memory for a message\n", PROGRAM);
    }
    va_end(again);
    free(shown);
    free(text);
}

size_t FormatApplied(char* dst, size_t size, const DumpApplied& applied, const char* dumpName)
{
    size_t length = 0;
    // dst is emptied first because Append writes from dst[length], so size must be at least 1.
    dst[0] = '\0';
    AppendNumber(dst, size, &length, applied.linesApplied);
    Append(dst, size, &length, " of ");
    AppendNumber(dst, size, &length, applied.linesChecked);
    Append(dst, size, &length, " lines applied");
    if (applied.linesApplied > 0) {
        Append(dst, size, &length, " (lines ");
        AppendNumber(dst, size, &length, applied.firstLine);
        Append(dst, size, &length, " to ");
        AppendNumber(dst, size, &length, applied.firstLine + applied.linesApplied - 1);
        Append(dst, size, &length, " of ");
        Append(dst, size, &length, dumpName);
        Append(dst, size, &length, ")");
    }
    Append(dst, size, &length, ", ");
    AppendNumber(dst, size, &length, applied.bytesApplied);
    Append(dst, size, &length, " bytes written");
    return length;
}

void ReportDumpFailure(const DumpJobResult& job, const JobNames& names)
{
    const char* reason = strerror(job.result.sysError);
    char text[16384];  // two paths of any length the system takes
    // DUMP_OK needs no message, and the unknown start and the address past the top are reported
    // apart by ReportUnknownStart and ReportAddressPastTop, so this returns without saying
    // anything for them.
    switch (job.result.error) {
    case DUMP_OK:
    case DUMP_START_UNKNOWN:
    case DUMP_ADDRESS_PAST_TOP:
        return;
    case DUMP_SAME_FILE:
        snprintf(text, sizeof text, "%s: is the input file %s; nothing written", names.output, names.input);
        break;
    case DUMP_INPUT_FAILED:
        snprintf(text, sizeof text, "cannot open %s: %s", names.input, reason);
        break;
    case DUMP_OUTPUT_FAILED:
        snprintf(text, sizeof text, "cannot create %s: %s", names.output, reason);
        break;
    case DUMP_READ_FAILED:
        snprintf(text, sizeof text, "cannot read %s: %s", names.input, reason);
        break;
    case DUMP_WRITE_FAILED:
        snprintf(text, sizeof text, "cannot write %s: %s", names.output, reason);
        break;
    case DUMP_INPUT_CHANGED:
        snprintf(text, sizeof text, "%s changed size while it was read (%llu bytes, then %llu)", names.input,
                 static_cast<unsigned long long>(job.inputSize), static_cast<unsigned long long>(job.inputSizeAfter));
        break;
    }
    // The note on what became of the output follows every message written here, e.g. "; out.txt
    // not created".
    AppendCleanup(text, sizeof text, job.cleanup, job.cleanupError, names.output);
    Say("%s", text);
}

namespace {

// Why the bytes of a dump cannot fit their output.
void DescribeTooLarge(char* dst, size_t size, const ReverseResult& result, const JobNames& names)
{
    const unsigned long long bytes = result.size, limit = result.limitBytes;
    // A size of UINT64_MAX is shown as "2^64" rather than as its digits.
    const char* sizeText = result.size == UINT64_MAX ? "2^64" : nullptr;
    char sizeDigits[24];
    if (!sizeText) {
        snprintf(sizeDigits, sizeof sizeDigits, "%llu", bytes);
        sizeText = sizeDigits;
    }
    switch (result.limit) {
    case REVERSE_LIMIT_STREAM:
        snprintf(dst, size, "%s: its bytes would be %s bytes, more than the %llu bytes written into a pipe, a terminal"
                 " or a device unless --no-size-limit is given", names.input, sizeText, limit);
        break;
    case REVERSE_LIMIT_FREE_SPACE:
        // The free-space case compares the bytes to be written, dataBytes, rather than the whole
        // size of the output.
        snprintf(dst, size, "%s: its %llu bytes to write need more than the %llu bytes free for %s", names.input,
                 static_cast<unsigned long long>(result.dataBytes), limit, names.output);
        break;
    case REVERSE_LIMIT_FILE_SIZE:
        snprintf(dst, size, "%s: %s would be %s bytes, more than this process's file size limit of %llu bytes",
                 names.input, names.output, sizeText, limit);
        break;
    case REVERSE_LIMIT_LARGEST_FILE:
        snprintf(dst, size, "%s: %s would be %s bytes, more than the largest file its file system holds (%llu bytes)",
                 names.input, names.output, sizeText, limit);
        break;
    }
}

// The part of a reverse message before the outcome.
void DescribeReverseFailure(char* dst, size_t size, const ReverseResult& result, const JobNames& names)
{
    const char* reason = strerror(result.sysError);
    switch (result.error) {
    case REVERSE_OK:
        // No failure leaves the description empty, and ReportReverseFailure returns before it
        // would call this.
        dst[0] = '\0';
        break;
    case REVERSE_SAME_FILE:
        snprintf(dst, size, "%s: is the dump file %s", names.output, names.input);
        break;
    case REVERSE_DUMP_FAILED:
        snprintf(dst, size, "cannot open %s: %s", names.input, reason);
        break;
    case REVERSE_OUTPUT_FAILED:
        // A patch writes into an existing OUTPUT and so opens it; otherwise OUTPUT is created.
        snprintf(dst, size, "cannot %s %s: %s", result.patch ? "open" : "create", names.output, reason);
        break;
    case REVERSE_READ_FAILED:
        snprintf(dst, size, "cannot read %s: %s", names.input, reason);
        break;
    case REVERSE_SPOOL_FAILED:
        snprintf(dst, size, "cannot keep a temporary copy of %s: %s", names.input, reason);
        break;
    case REVERSE_MALFORMED: {
        char syntax[256];
        DescribeDumpSyntaxError(result.syntax, syntax, sizeof syntax);
        snprintf(dst, size, "%s: %s", names.input, syntax);
        break;
    }
    case REVERSE_PAST_END:
        snprintf(dst, size, "%s: line %llu: bytes 0x%08llX to 0x%08llX lie past the end of %s (%llu bytes);"
                            " --grow lets them extend it", names.input,
                 static_cast<unsigned long long>(result.syntax.line),
                 static_cast<unsigned long long>(result.pastEnd.address),
                 static_cast<unsigned long long>(result.pastEnd.address
                                                 + result.pastEnd.count * result.pastEnd.repeats - 1),
                 names.output, static_cast<unsigned long long>(result.outputSize));
        break;
    case REVERSE_WRITE_FAILED:
        snprintf(dst, size, "cannot write %s: %s", names.output, reason);
        break;
    case REVERSE_DUMP_CHANGED:
        snprintf(dst, size, "%s changed while it was read", names.input);
        break;
    case REVERSE_TOO_LARGE:
        DescribeTooLarge(dst, size, result, names);
        break;
    }
}

} // namespace

int ReportReverseFailure(const ReverseResult& result, const JobNames& names)
{
    if (result.error == REVERSE_OK)
        return EXIT_DONE;
    char text[16384];
    DescribeReverseFailure(text, sizeof text, result, names);
    size_t length = strlen(text);
    // The ending is picked in this order: nothing written when OUTPUT was untouched, else what
    // became of a replaced OUTPUT, else for a patch the lines and bytes applied, else the bytes
    // written into a stream out of the total.
    if (!result.outputTouched) {
        Append(text, sizeof text, &length, "; nothing written");
    } else if (result.cleanup != DUMP_OUTPUT_KEPT) {
        AppendCleanup(text, sizeof text, result.cleanup, result.cleanupError, names.output);
    } else if (result.patch) {
        Append(text, sizeof text, &length, "; ");
        // FormatApplied writes from the present end into the space left, and the length it returns
        // moves that end on.
        length += FormatApplied(text + length, sizeof text - length, result.applied, names.input);
    } else {
        // Into a stream a reverse writes its bytes in order: say how many.
        Append(text, sizeof text, &length, "; ");
        AppendNumber(text, sizeof text, &length, result.applied.bytesApplied);
        Append(text, sizeof text, &length, " of ");
        AppendNumber(text, sizeof text, &length, result.size);
        Append(text, sizeof text, &length, " bytes written");
    }
    Say("%s", text);
    // Every failure ends with EXIT_FILE_ERROR; only REVERSE_OK gives EXIT_DONE.
    return EXIT_FILE_ERROR;
}

// Says on standard error why a dump holds no line.
void ExplainEmptyDump(const DumpOptions& options, const DumpJobResult& job)
{
    // The first test that holds gives the reason: a zero --length, then an --end not above the
    // start's line, then an empty input when the start is 0, then a start past an end of known or
    // unknown size.
    uint64_t first = DumpLineStart(job.start);
    if (options.lengthGiven && options.request.length == 0)
        Say("nothing to dump: --length is 0");
    else if (options.endGiven && first >= options.request.end)
        Say("nothing to dump: --end 0x%" PRIX64 " is not above the start 0x%" PRIX64, options.request.end, first);
    else if (job.start == 0)
        Say("nothing to dump: the input is empty");
    else if (job.sizeKnown)
        Say("nothing to dump: the start 0x%" PRIX64 " is past the end of the input (%" PRIu64
                " bytes)", job.start, job.inputSize);
    else
        Say("nothing to dump: the start 0x%" PRIX64 " is past the end of the input", job.start);
}

int ReportAddressPastTop(const DumpRequest& request, const DumpJobResult& job, const JobNames& names)
{
    char error[16384];
    // A squeezed dump also prints the address after its last byte, so the last byte it can hold is
    // UINT64_MAX - displayOffset - 1: with offset 0xFFFFFFFFFFFFFFF0 that is byte 0xE.
    if (request.view.squeeze)
        snprintf(error, sizeof error, "--display-offset 0x%" PRIX64 ": a squeezed dump ends with the address after "
                 "its last byte, which would pass 0xFFFFFFFFFFFFFFFF for a range past byte 0x%" PRIX64 " of %s; nothing written",
                 request.view.displayOffset, UINT64_MAX - request.view.displayOffset - 1, names.input);
    else
        snprintf(error, sizeof error, "--display-offset 0x%" PRIX64 ": the address of byte 0x%" PRIX64 " of %s would"
                 " pass 0xFFFFFFFFFFFFFFFF; nothing written", request.view.displayOffset, job.pastTop, names.input);
    // The result of UsageError is the exit status the caller returns.
    return UsageError(error);
}

int ReportUnknownStart(const DumpOptions& options, const JobNames& names, bool sizeKnown)
{
    char error[16384];
    // sizeKnown tells a file that reports size 0 yet yields bytes apart from an input that cannot
    // seek; either way the end that a start counted back from is measured against is not known.
    if (sizeKnown)
        snprintf(error, sizeof error, "--start -%" PRIu64 ": %s says its size is 0 but has bytes, so its end is"
                 " not known; give a start from the beginning", options.request.start, names.input);
    else
        snprintf(error, sizeof error, "--start -%" PRIu64 ": %s cannot seek; give a file", options.request.start,
                 names.input);
    return UsageError(error);
}

// A gap between the lines of a dump read back is worth a warning: lines
// may have been deleted by mistake.
void WarnOfGap(void* context, uint64_t lineNumber, uint64_t from, uint64_t to)
{
    // context is the name of the dump as a C string, and from and to bound the gap, so to - from
    // is the number of zero bytes written.
    Say("%s: line %llu: warning: %llu bytes missing before this line, written as zeros",
        static_cast<const char*>(context), static_cast<unsigned long long>(lineNumber),
        static_cast<unsigned long long>(to - from));
}
