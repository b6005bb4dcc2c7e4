// vellumet-dump: the command-line front end of the dump engine. Turns its
// options into a request, runs the dump job and turns the result into a
// message and an exit code.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dump.h"
#include "dump_reader.h"
#include "options.h"
#include "platform.h"
#include "progress.h"

namespace {

const char PROGRAM[] = "vellumet-dump";

const char SHORT_USAGE[] =
    "Usage: vellumet-dump [--start N] [--end N] INPUT [OUTPUT]\n"
    "       vellumet-dump --reverse [--patch [--grow]] DUMP [OUTPUT]\n";

const char USAGE_DETAILS[] =
    "Writes a hex dump of INPUT, its bytes also shown as Shift_JIS text, to\n"
    "OUTPUT, or to standard output when OUTPUT is omitted or '-'. With\n"
    "--reverse, reads such a dump (DUMP, or standard input for '-') and writes\n"
    "its bytes back.\n"
    "\n"
    "  --start N      first address, rounded down to a multiple of 16 (default 0)\n"
    "  --end N        write the lines whose address is below N (default: to the end)\n"
    "  -r, --reverse  write the bytes of DUMP's hex column to OUTPUT, created or\n"
    "                 emptied, or to standard output, from the first line's\n"
    "                 address on; a gap between lines becomes zero bytes\n"
    "  --patch        with --reverse: write each line's bytes at its address into\n"
    "                 the existing file OUTPUT, changing no other byte\n"
    "  --grow         with --patch: let lines reach past the end of OUTPUT\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "N is decimal or 0x-prefixed hex, from 0 to 0xFFFFFFFF. Lines end in CR LF.\n"
    "A dump read back may end its lines in LF alone, write hex digits in either\n"
    "case, leave out the header and have blanks at the ends of lines; its text\n"
    "column is not read. The whole dump is checked before OUTPUT is touched:\n"
    "a line out of shape is reported with its line and column, and nothing is\n"
    "written.\n"
    "Exit status: 0 done, 1 a file could not be read or written or the dump is\n"
    "out of shape, 2 bad usage.\n";

enum { EXIT_DONE = 0, EXIT_FILE_ERROR = 1, EXIT_USAGE = 2 };

bool CopyPath(char* dst, const char* src)
{
    size_t n = strlen(src);
    if (n >= PATH_BUFFER_SIZE)
        return false;
    memcpy(dst, src, n + 1);
    return true;
}

int ReportFailure(const DumpResult& result, const char* input, const char* output)
{
    const char* reason = strerror(result.sysError);
    switch (result.error) {
    case DUMP_OK:
        return EXIT_DONE;
    case DUMP_SAME_FILE:
        fprintf(stderr, "%s: %s: is the input file %s; nothing written\n", PROGRAM, output, input);
        break;
    case DUMP_INPUT_FAILED:
        fprintf(stderr, "%s: cannot open %s: %s\n", PROGRAM, input, reason);
        break;
    case DUMP_READ_FAILED:
        fprintf(stderr, "%s: cannot read %s: %s\n", PROGRAM, input, reason);
        break;
    case DUMP_OUTPUT_FAILED:
        fprintf(stderr, "%s: cannot create %s: %s\n", PROGRAM, output, reason);
        break;
    case DUMP_WRITE_FAILED:
        fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, output, reason);
        break;
    }
    return EXIT_FILE_ERROR;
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

} // namespace

int main(int argc, char** argv)
{
    DumpOptions options;
    char error[256];
    switch (ParseDumpOptions(argc, argv, &options, error, sizeof error)) {
    case OPTIONS_HELP:
        fputs(SHORT_USAGE, stdout);
        fputs(USAGE_DETAILS, stdout);
        return EXIT_DONE;
    case OPTIONS_VERSION:
        printf("%s %s\n", PROGRAM, VELLUMET_VERSION);
        return EXIT_DONE;
    case OPTIONS_BAD:
        fprintf(stderr, "%s: %s\n%sTry 'vellumet-dump --help' for more.\n", PROGRAM, error, SHORT_USAGE);
        return EXIT_USAGE;
    case OPTIONS_RUN:
        break;
    }

    SetBinaryMode(stdin);
    SetBinaryMode(stdout);
    if (options.reverse)
        return Reverse(options);

    bool toStdout = !options.outputPath || strcmp(options.outputPath, "-") == 0;
    const char* outputName = toStdout ? "standard output" : options.outputPath;

    DIALOGPARAM param;
    InitDialogParam(&param);
    param.startAddress = static_cast<int32_t>(options.startAddress);
    param.endAddress = options.endAddress;
    if (!CopyPath(param.inputPath, options.inputPath) ||
        (!toStdout && !CopyPath(param.outputPath, options.outputPath))) {
        fprintf(stderr, "%s: %s: %s\n", PROGRAM,
                strlen(options.inputPath) >= PATH_BUFFER_SIZE ? options.inputPath : options.outputPath,
                strerror(ENAMETOOLONG));
        return EXIT_FILE_ERROR;
    }

    // A long dump into a file shows its progress on standard error, when
    // that is a terminal; scripts and pipes see nothing.
    ProgressLine progressLine;
    DumpProgressFunction progress = nullptr;
    if (IsTerminal(stderr) && (!toStdout || IsRegularFileStream(stdout))) {
        uint64_t total = DumpRangeBytes(RegularFileSize(options.inputPath), options.startAddress,
                                        options.endAddress);
        BeginProgressLine(&progressLine, stderr, total, MonotonicSeconds());
        progress = OnDumpProgress;
    }

    DumpResult result;
    if (toStdout) {
        // The dump writes whole blocks of its own: through the stream's
        // buffer each would be copied and split in two.
        setvbuf(stdout, nullptr, _IONBF, 0);
        result = RunDumpJobToStream(param, stdout, progress, &progressLine);
    } else {
        result = RunDumpJob(param, progress, &progressLine);
    }
    if (progress)
        EndProgressLine(&progressLine, MonotonicSeconds());
    return ReportFailure(result, options.inputPath, outputName);
}
