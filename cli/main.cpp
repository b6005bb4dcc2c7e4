// vellumet-dump: the command-line front end of the dump engine. Turns its
// options into a request, opens the input and the output, runs the dump
// and turns the result into a message and an exit code.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dump.h"
#include "dump_bytes.h"
#include "dump_files.h"
#include "dump_reader.h"
#include "interrupt.h"
#include "options.h"
#include "platform.h"
#include "progress.h"

namespace {

const char PROGRAM[] = "vellumet-dump";

const char USAGE_LINE[] =
    "Usage: vellumet-dump [--start N] [--end N | --length N] [--text T] [INPUT [OUTPUT]]\n"
    "       vellumet-dump --reverse [--patch [--grow]] DUMP [OUTPUT]\n";

const char HELP[] =
    "Writes a hex dump of INPUT, its bytes also shown as Shift_JIS text, to\n"
    "OUTPUT, or to standard output when OUTPUT is omitted or '-'. INPUT '-', or\n"
    "no INPUT when standard input is not a terminal, reads standard input. With\n"
    "--reverse, reads such a dump (DUMP, or standard input for '-') and writes\n"
    "its bytes back.\n"
    "\n"
    "  --start N      first address, rounded down to a multiple of 16 (default 0);\n"
    "                 -N: N bytes before the end of an input that can seek\n"
    "  --end N        write the lines whose address is below N (default: to the end)\n"
    "  --length N     end exactly after N bytes from the start (the last line is\n"
    "                 short); not with --end\n"
    "  -n N           the same as --length N\n"
    "  --text T       the text column: sjis (the exact bytes), utf-8 (the same\n"
    "                 characters for a UTF-8 terminal) or auto (default: utf-8 when\n"
    "                 standard output is a UTF-8 terminal, sjis everywhere else)\n"
    "  -r, --reverse  write the bytes of DUMP's hex column to OUTPUT, created or\n"
    "                 emptied, or to standard output, from the first line's\n"
    "                 address on; a gap between lines becomes zero bytes\n"
    "  --patch        with --reverse: write each line's bytes at its address into\n"
    "                 the existing file OUTPUT, changing no other byte\n"
    "  --grow         with --patch: let lines reach past the end of OUTPUT\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "N is decimal or 0x-prefixed hex, optionally followed by k, M, G (or KiB, MiB,\n"
    "GiB: times 1024, 1024^2, 1024^3). Addresses are 32 bits. Lines end in CR LF.\n"
    "A dump read back may end its lines in LF alone, write hex digits in either\n"
    "case, leave out the header and have blanks at the ends of lines; its text\n"
    "column is not read. The whole dump is checked before OUTPUT is touched:\n"
    "a line out of shape is reported with its line and column, and nothing is\n"
    "written.\n"
    "\n"
    "Exit status: 0 done (also for an empty range, whose reason goes to standard\n"
    "error); 1 a file could not be read or written, or the dump read back is out\n"
    "of shape; 2 bad usage; 3 the input goes on past 0xFFFFFFFF, the last address\n"
    "a dump shows (the dump stops there); 128+S ended by signal S (130 for\n"
    "Ctrl-C). A dump into OUTPUT that fails or is interrupted removes the\n"
    "unfinished file.\n";

enum {
    EXIT_DONE = 0,
    EXIT_FILE_ERROR = 1,
    EXIT_USAGE = 2,
    EXIT_PAST_ADDRESSES = 3,
};

// The text column in UTF-8 needs this table; built once, when asked for.
DumpUtf8Table g_utf8Table;

int UsageError(const char* reason)
{
    fprintf(stderr, "%s: %s\n%sTry 'vellumet-dump --help' for more.\n", PROGRAM, reason, USAGE_LINE);
    return EXIT_USAGE;
}

// Checks a path against the size of the request record's path buffers,
// which the Windows program shares.
bool FitsPathBuffer(const char* path)
{
    return strlen(path) < PATH_BUFFER_SIZE;
}

// One past the last byte the options ask for; UINT64_MAX for the whole input.
uint64_t RequestedEnd(const DumpOptions& options, uint64_t start)
{
    if (options.lengthGiven)
        return options.length > UINT64_MAX - start ? UINT64_MAX : start + options.length;
    if (options.endGiven)
        return (uint64_t(options.endAddress) + DUMP_LINE_BYTES - 1) & ~uint64_t(DUMP_LINE_BYTES - 1);
    return UINT64_MAX;
}

// Says on standard error why a dump holds no line.
void ExplainEmptyDump(const DumpOptions& options, uint64_t start, bool sizeKnown, uint64_t size)
{
    uint64_t first = start & ~uint64_t(DUMP_LINE_BYTES - 1);
    if (options.lengthGiven && options.length == 0)
        fprintf(stderr, "%s: nothing to dump: --length is 0\n", PROGRAM);
    else if (options.endGiven && first >= options.endAddress)
        fprintf(stderr, "%s: nothing to dump: --end 0x%" PRIX32 " is not above the start 0x%" PRIX64 "\n",
                PROGRAM, options.endAddress, first);
    else if (start == 0)
        fprintf(stderr, "%s: nothing to dump: the input is empty\n", PROGRAM);
    else if (sizeKnown)
        fprintf(stderr, "%s: nothing to dump: the start 0x%" PRIX64 " is past the end of the input (%" PRIu64
                " bytes)\n", PROGRAM, start, size);
    else
        fprintf(stderr, "%s: nothing to dump: the start 0x%" PRIX64 " is past the end of the input\n",
                PROGRAM, start);
}

// The message for a failed dump; removes an unfinished output file and
// says so.
void ReportFailure(const DumpResult& result, const char* inputName, const char* outputName,
                   const char* unfinishedPath)
{
    const char* reason = strerror(result.sysError);
    switch (result.error) {
    case DUMP_OK:
        return;
    case DUMP_SAME_FILE:
        fprintf(stderr, "%s: %s: is the input file %s; nothing written\n", PROGRAM, outputName, inputName);
        return;
    case DUMP_INPUT_FAILED:
        fprintf(stderr, "%s: cannot open %s: %s\n", PROGRAM, inputName, reason);
        return;
    case DUMP_OUTPUT_FAILED:
        fprintf(stderr, "%s: cannot create %s: %s\n", PROGRAM, outputName, reason);
        return;
    case DUMP_READ_FAILED:
        fprintf(stderr, "%s: cannot read %s: %s", PROGRAM, inputName, reason);
        break;
    case DUMP_WRITE_FAILED:
        fprintf(stderr, "%s: cannot write %s: %s", PROGRAM, outputName, reason);
        break;
    }
    if (unfinishedPath) {
        if (RemoveFile(unfinishedPath))
            fprintf(stderr, "; removed the unfinished %s\n", unfinishedPath);
        else
            fprintf(stderr, "; could not remove the unfinished %s: %s\n", unfinishedPath, strerror(errno));
    } else {
        fputc('\n', stderr);
    }
}

// A gap between the lines of a dump read back is worth a warning: lines
// may have been deleted by mistake.
void WarnOfGap(void* context, uint64_t lineNumber, uint64_t from, uint64_t to)
{
    fprintf(stderr, "%s: %s: line %llu: warning: %llu bytes missing before this line, written as zeros\n",
            PROGRAM, static_cast<const char*>(context), static_cast<unsigned long long>(lineNumber),
            static_cast<unsigned long long>(to - from));
}

int ReportReverseFailure(const ReverseResult& result, const char* dump, const char* output)
{
    if (result.error == REVERSE_OK)
        return EXIT_DONE;
    char outcome[96] = "nothing written";
    if (result.outputTouched)
        snprintf(outcome, sizeof outcome, "%llu of %llu lines applied",
                 static_cast<unsigned long long>(result.linesApplied),
                 static_cast<unsigned long long>(result.linesChecked));
    const char* reason = strerror(result.sysError);
    char syntax[256];
    DescribeDumpSyntaxError(result.syntax, syntax, sizeof syntax);
    switch (result.error) {
    case REVERSE_OK:
        break;
    case REVERSE_SAME_FILE:
        fprintf(stderr, "%s: %s: is the dump file %s; %s\n", PROGRAM, output, dump, outcome);
        break;
    case REVERSE_DUMP_FAILED:
        fprintf(stderr, "%s: cannot open %s: %s; %s\n", PROGRAM, dump, reason, outcome);
        break;
    case REVERSE_READ_FAILED:
        fprintf(stderr, "%s: cannot read %s: %s; %s\n", PROGRAM, dump, reason, outcome);
        break;
    case REVERSE_SPOOL_FAILED:
        fprintf(stderr, "%s: cannot keep a temporary copy of %s: %s; %s\n", PROGRAM, dump, reason, outcome);
        break;
    case REVERSE_MALFORMED:
        fprintf(stderr, "%s: %s: %s; %s\n", PROGRAM, dump, syntax, outcome);
        break;
    case REVERSE_PAST_END:
        fprintf(stderr, "%s: %s: line %llu: bytes 0x%08X to 0x%08llX lie past the end of %s (%llu bytes);"
                        " --grow lets them extend it; %s\n",
                PROGRAM, dump, static_cast<unsigned long long>(result.syntax.line), result.pastEnd.address,
                static_cast<unsigned long long>(uint64_t(result.pastEnd.address) + result.pastEnd.count - 1),
                output, static_cast<unsigned long long>(result.outputSize), outcome);
        break;
    case REVERSE_OUTPUT_FAILED:
        fprintf(stderr, "%s: cannot open %s: %s; %s\n", PROGRAM, output, reason, outcome);
        break;
    case REVERSE_WRITE_FAILED:
        fprintf(stderr, "%s: cannot write %s: %s; %s\n", PROGRAM, output, reason, outcome);
        break;
    case REVERSE_DUMP_CHANGED:
        fprintf(stderr, "%s: %s changed while it was read; %s\n", PROGRAM, dump, outcome);
        break;
    }
    return EXIT_FILE_ERROR;
}

int Reverse(const DumpOptions& options)
{
    bool fromStdin = strcmp(options.inputPath, "-") == 0;
    bool toStdout = !options.outputPath || strcmp(options.outputPath, "-") == 0;
    const char* dumpName = fromStdin ? "standard input" : options.inputPath;
    const char* outputName = toStdout ? "standard output" : options.outputPath;
    ReverseRequest request{options.inputPath, options.outputPath, options.patch, options.grow};
    ReverseResult result = RunReverseJob(request, stdout, WarnOfGap, const_cast<char*>(dumpName));
    return ReportReverseFailure(result, dumpName, outputName);
}

// Opens the output file for the dump from in, refusing the file in is open
// on before anything of it is lost, and empties it. An output that is a
// regular file is then named to the signal handlers and in *unfinishedPath
// as the file to remove should the dump not finish; a file that this run
// creates is named from the start.
DumpResult OpenOutputFile(const char* path, FILE* in, FILE** out, const char** unfinishedPath)
{
    bool existed = PathExists(path);
    if (!(*out = OpenDumpOutputUntruncated(path)))
        return DumpFailure(DUMP_OUTPUT_FAILED, errno);
    DumpResult opened{DUMP_OK, 0};
    uint64_t size;
    bool regular = RegularStreamSize(*out, &size);
    if (IsSameOpenFile(in, *out)) {
        opened = DumpResult{DUMP_SAME_FILE, 0};
    } else {
        if (regular && !existed)
            SetUnfinishedOutput(*unfinishedPath = path);
        if (!TruncateDumpOutput(*out))
            opened = DumpFailure(DUMP_OUTPUT_FAILED, errno);
        else if (regular)
            SetUnfinishedOutput(*unfinishedPath = path);
    }
    if (opened.error != DUMP_OK) {
        fclose(*out);
        *out = nullptr;
    }
    return opened;
}

} // namespace

int main(int argc, char** argv)
{
    DumpOptions options;
    char error[256];
    switch (ParseDumpOptions(argc, argv, &options, error, sizeof error)) {
    case OPTIONS_HELP:
        fputs(USAGE_LINE, stdout);
        fputs(HELP, stdout);
        return EXIT_DONE;
    case OPTIONS_VERSION:
        printf("%s %s\n", PROGRAM, VELLUMET_VERSION);
        return EXIT_DONE;
    case OPTIONS_BAD:
        return UsageError(error);
    case OPTIONS_RUN:
        break;
    }
    SetBinaryMode(stdin);
    SetBinaryMode(stdout);
    if (options.reverse)
        return Reverse(options);

    // A terminal is not read as input unless asked for with '-'.
    if (!options.inputPath && IsTerminal(stdin))
        return UsageError("missing INPUT");

    const bool fromStdin = !options.inputPath || strcmp(options.inputPath, "-") == 0;
    const bool toStdout = !options.outputPath || strcmp(options.outputPath, "-") == 0;
    const char* inputName = fromStdin ? "standard input" : options.inputPath;
    const char* outputName = toStdout ? "standard output" : options.outputPath;
    for (const char* path : {fromStdin ? "" : options.inputPath, toStdout ? "" : options.outputPath}) {
        if (!FitsPathBuffer(path)) {
            fprintf(stderr, "%s: %s: %s\n", PROGRAM, path, strerror(ENAMETOOLONG));
            return EXIT_FILE_ERROR;
        }
    }
    // The dialog program's rule: the same name in any case of its letters
    // is the same file.
    if (!fromStdin && !toStdout && IsSamePathName(options.inputPath, options.outputPath)) {
        ReportFailure(DumpResult{DUMP_SAME_FILE, 0}, inputName, outputName, nullptr);
        return EXIT_FILE_ERROR;
    }

    FILE* in = stdin;
    if (fromStdin)
        WidenInputPipe(stdin);
    else if (!(in = OpenDumpInput(options.inputPath))) {
        ReportFailure(DumpResult{DUMP_INPUT_FAILED, errno}, inputName, outputName, nullptr);
        return EXIT_FILE_ERROR;
    }
    uint64_t inputSize = 0;
    const bool sizeKnown = RegularStreamSize(in, &inputSize);
    uint64_t start = options.startAddress;
    if (options.startFromEnd) {
        if (!sizeKnown) {
            snprintf(error, sizeof error, "--start -%" PRIu64 ": %s cannot seek; give a file", options.startAddress,
                     inputName);
            if (!fromStdin)
                fclose(in);
            return UsageError(error);
        }
        start = inputSize > options.startAddress ? inputSize - options.startAddress : 0;
    }

    // The output: standard output as it is, or a file opened without
    // truncating it until it is known not to be the input.
    FILE* out = stdout;
    const char* unfinishedPath = nullptr;  // the output file to remove if the dump fails
    DumpResult opened{DUMP_OK, 0};
    if (toStdout) {
        if (IsSameOpenFile(in, stdout))
            opened = DumpResult{DUMP_SAME_FILE, 0};
    } else {
        InstallInterruptHandlers();
        opened = OpenOutputFile(options.outputPath, in, &out, &unfinishedPath);
    }
    if (opened.error != DUMP_OK) {
        ReportFailure(opened, inputName, outputName, unfinishedPath);
        if (!fromStdin)
            fclose(in);
        return EXIT_FILE_ERROR;
    }

    DumpBytesRequest request{start, RequestedEnd(options, start), DUMP_TEXT_SJIS, nullptr, false};
    request.probePastEnd = request.end > DUMP_ADDRESS_END;
    bool utf8 = options.text == TEXT_UTF8 || (options.text == TEXT_AUTO && toStdout && IsUtf8Terminal(stdout));
    if (utf8 && BuildDumpUtf8Table(&g_utf8Table)) {
        request.text = DUMP_TEXT_UTF8;
        request.utf8 = &g_utf8Table;
    } else if (options.text == TEXT_UTF8) {
        fprintf(stderr, "%s: --text utf-8: this system has no code page 932 converter; the text is Shift_JIS\n",
                PROGRAM);
    }

    // A long dump into a file shows its progress on standard error, when
    // that is a terminal; scripts and pipes see nothing.
    ProgressLine progressLine;
    DumpProgressFunction progress = nullptr;
    if (IsTerminal(stderr) && (!toStdout || IsRegularFileStream(stdout))) {
        uint64_t first = start & ~uint64_t(DUMP_LINE_BYTES - 1);
        uint64_t last = request.end < DUMP_ADDRESS_END ? request.end : DUMP_ADDRESS_END;
        if (sizeKnown && inputSize < last)
            last = inputSize;
        BeginProgressLine(&progressLine, stderr, sizeKnown && last > first ? last - first : 0, MonotonicSeconds());
        progress = OnDumpProgress;
    }

    // The dump writes whole blocks of its own: through the stream's buffer
    // each would be copied and split in two.
    if (toStdout)
        setvbuf(stdout, nullptr, _IONBF, 0);
    DumpSource source = FileDumpSource(in);
    DumpSink sink = toStdout ? StreamDumpSink(stdout) : FileDumpSink(out);
    DumpBytesOutcome outcome = WriteDumpBytes(&sink, &source, request, progress, &progressLine);
    if (progress)
        EndProgressLine(&progressLine, MonotonicSeconds());
    // Once everything has arrived the file is whole, and it is kept even if
    // a signal comes now.
    int sysError = 0;
    bool flushed = sink.flush(sink.context, &sysError);
    if (outcome.result.error == DUMP_OK && !flushed)
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    if (outcome.result.error == DUMP_OK)
        SetUnfinishedOutput(nullptr);
    if (!sink.close(sink.context, &sysError) && outcome.result.error == DUMP_OK)
        outcome.result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    if (outcome.result.error == DUMP_OK)
        unfinishedPath = nullptr;
    SetUnfinishedOutput(nullptr);
    if (!fromStdin)
        fclose(in);
    if (outcome.result.error != DUMP_OK) {
        ReportFailure(outcome.result, inputName, outputName, unfinishedPath);
        return EXIT_FILE_ERROR;
    }

    if (outcome.inputGoesOn || (start >= DUMP_ADDRESS_END && request.probePastEnd)) {
        fprintf(stderr, "%s: %s is longer than 4 GiB; the dump stops at 0xFFFFFFFF, the last address it can show\n",
                PROGRAM, inputName);
        return EXIT_PAST_ADDRESSES;
    }
    if (outcome.bytesDumped == 0)
        ExplainEmptyDump(options, start, sizeKnown, inputSize);
    return EXIT_DONE;
}
