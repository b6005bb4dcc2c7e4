// vellumet-dump: the command-line front end of the dump engine. Turns its
// options into the engine's request, runs the dump job or the way back,
// and turns the result into a message and an exit status.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include "console_text.h"
#include "dump/files/dump_files.h"
#include "interrupt.h"
#include "options.h"
#include "platform.h"
#include "progress.h"
#include "report.h"
#include "dump/text/table_text.h"

namespace {

// The rendered text column needs this table; built once, when asked for.
DumpTextTable g_textTable;

// The table of characters of --table, and its forms for the text column.
CharTable g_charTable;
TableText g_tableText;
DisplayWidthTable g_tableWidths;

// Reads the table file into g_tableText, with the widths of the text
// column (ASCII alone for a terminal that shows no UTF-8); returns
// EXIT_DONE, or the status of a table that cannot be read, said on
// standard error.
int LoadCharTable(const char* path, bool ascii)
{
    std::string bytes;
    FILE* f = OpenDumpInput(path);
    if (!f) {
        Say("cannot read the table %s: %s", path, strerror(errno));
        return EXIT_FILE_ERROR;
    }
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0)
        bytes.append(block, got);
    const int sysError = ferror(f) ? errno : 0;
    fclose(f);
    if (sysError != 0) {
        Say("cannot read the table %s: %s", path, strerror(sysError));
        return EXIT_FILE_ERROR;
    }
    if (ascii)
        BuildAsciiDisplayWidths(&g_tableWidths);
    else
        BuildDisplayWidths(&g_tableWidths);
    const CharTableResult result = ParseCharTable(bytes, g_tableWidths, &g_charTable);
    if (result.error != CHAR_TABLE_OK) {
        Say("%s:%u:%u: %s", path, result.line, result.column, CharTableErrorText(result.error));
        return EXIT_USAGE;
    }
    if (g_charTable.readAsCp932 && IsTerminal(stderr))
        Say("%s is not UTF-8: read as CP932", path);
    for (const std::string& said : DescribeCharTableNotes(g_charTable))
        Say("%s: %s", path, said.c_str());
    BuildTableText(g_charTable, g_tableWidths, &g_tableText);
    return EXIT_DONE;
}

// The progress line, where the signal handlers can see it until the end.
ProgressLine g_progressLine;

bool IsStandardStream(const char* path)
{
    return !path || strcmp(path, "-") == 0;
}

// The C array's name made from INPUT's path, when --name gives none.
char g_arrayName[8192];

// The request the options ask for, with what the command line leaves to
// the input and output; the paths point into argv.
DumpRequest RequestOf(const DumpOptions& options, bool fromStdin, bool toStdout)
{
    DumpRequest request = options.request;
    request.input = DumpFile{fromStdin ? nullptr : options.request.input.path, stdin};
    request.output = DumpFile{toStdout ? nullptr : options.request.output.path, stdout};
    LayoutView& layout = request.layout;
    if (options.endGiven && layout.kind == DUMP_LAYOUT_DUMP)
        request.end = DumpLinesBelow(request.end);
    if (!options.columnsGiven)
        layout.columns = layout.kind == DUMP_LAYOUT_PLAIN ? LAYOUT_PLAIN_COLUMNS : LAYOUT_C_COLUMNS;
    // Standard input has no name, and gets the bytes alone.
    if (layout.kind == DUMP_LAYOUT_C && !layout.name && !fromStdin &&
        LayoutNameFromPath(options.request.input.path, g_arrayName, sizeof g_arrayName))
        layout.name = g_arrayName;
    if (options.reverse)
        request.mode = !options.patch ? DUMP_OUTPUT_REPLACE : options.grow ? DUMP_OUTPUT_PATCH_GROW : DUMP_OUTPUT_PATCH;
    return request;
}

int Reverse(const DumpRequest& request, DumpHooks hooks, const JobNames& names)
{
    hooks.context = const_cast<char*>(names.input);
    hooks.gap = WarnOfGap;
    return ReportReverseFailure(RunReverseJob(request, &hooks), names);
}

// How the text column is written: the exact Shift_JIS bytes, or rendered
// from the chosen encoding, or from the one guessed from the input, in
// UTF-8 or in ASCII alone. The exact bytes go to files and pipes, and to a
// terminal only where its character set is Shift_JIS, as elsewhere it may
// take some of them for controls; a terminal gets UTF-8 where it reads it,
// ASCII everywhere else. Another encoding than Shift_JIS is always
// rendered, as its bytes would make a file of mixed encodings. Returns
// EXIT_DONE, or the status of a run that cannot go on.
int ChooseTextRendering(const DumpOptions& options, bool toStdout, DumpView* view)
{
    const bool terminal = toStdout && IsTerminal(stdout);
    const CharacterSet charset = terminal ? UserCharacterSet(stdout) : CHARSET_OTHER;
    // Whether Shift_JIS is shown as its bytes, and whether the rendering is
    // ASCII rather than UTF-8.
    bool raw = options.text == TEXT_RAW;
    bool ascii = options.text == TEXT_ASCII;
    if (options.text == TEXT_AUTO) {
        raw = !terminal || charset == CHARSET_SHIFT_JIS;
        ascii = terminal && charset != CHARSET_UTF8;
    }
    if (options.tablePath) {
        view->text = DUMP_TEXT_TABLE;
        view->charTable = &g_tableText;
        return LoadCharTable(options.tablePath, ascii);
    }
    if (raw && terminal && charset != CHARSET_SHIFT_JIS)
        Say("--text raw: the text column holds the input's own bytes, which a terminal may take for controls");
    if (options.guessEncoding) {
        view->text = raw ? (ascii ? DUMP_TEXT_GUESS_RAW_SJIS_OR_ASCII : DUMP_TEXT_GUESS_RAW_SJIS)
                         : (ascii ? DUMP_TEXT_GUESS_ASCII : DUMP_TEXT_GUESS_UTF8);
        view->table = &g_textTable;
        return EXIT_DONE;
    }
    const DumpEncoding encoding = options.encoding;
    if (encoding == DUMP_ENCODING_SHIFT_JIS && raw)
        return EXIT_DONE;
    view->text = DUMP_TEXT_UTF8;
    view->table = &g_textTable;
    if (ascii) {
        BuildAsciiDumpTextTable(encoding, &g_textTable);
        return EXIT_DONE;
    }
    if (BuildDumpTextTable(encoding, &g_textTable))
        return EXIT_DONE;
    if (encoding == DUMP_ENCODING_SHIFT_JIS) {
        // A terminal still gets no raw bytes it has not asked for.
        if (terminal) {
            Say("this system has no code page 932 converter; the text column shows ASCII alone");
            BuildAsciiDumpTextTable(encoding, &g_textTable);
            return EXIT_DONE;
        }
        view->text = DUMP_TEXT_SJIS;
        view->table = nullptr;
        if (options.text == TEXT_UTF8)
            Say("--text utf-8: this system has no code page 932 converter; the text is Shift_JIS");
        return EXIT_DONE;
    }
    Say("--encoding %s: this system has no converter for it", DumpEncodingName(encoding));
    return EXIT_FILE_ERROR;
}

// Says which encoding a guess chose and why, to a person at a terminal.
void SayGuess(const EncodingGuess& guess)
{
    if (!IsTerminal(stderr))
        return;
    const char* name = DumpEncodingName(guess.encoding);
    switch (guess.reason) {
    case ENCODING_BY_BYTE_ORDER_MARK:
        Say("the text is read as %s, by its byte order mark", name);
        break;
    case ENCODING_BY_CHARACTERS:
        Say("the text is read as %s, which reads %zu characters of several bytes in the first %zu bytes", name,
            guess.characters, guess.sampleBytes);
        break;
    case ENCODING_BY_SINGLE_BYTES:
        Say("the text is read as %s: no encoding reads a character of several bytes in the first %zu bytes", name,
            guess.sampleBytes);
        break;
    case ENCODING_BY_DEFAULT:
        Say("the text is read as %s: no encoding reads the first %zu bytes without dots", name, guess.sampleBytes);
        break;
    }
}

int Dump(const DumpOptions& options, DumpRequest request, DumpHooks hooks, const JobNames& names)
{
    const bool toStdout = !request.output.path;
    const bool lines = request.layout.kind == DUMP_LAYOUT_DUMP;
    DumpView& view = request.view;
    const int failed = lines ? ChooseTextRendering(options, toStdout, &view) : EXIT_DONE;
    // Squeezed where a person reads it; files keep every line.
    view.squeeze = lines && (options.squeezeGiven ? view.squeeze : toStdout && IsTerminal(stdout));
    if (failed != EXIT_DONE)
        return failed;
    // The lines of large blocks are written on two threads where the
    // machine has two processors.
    view.secondThread = true;
    view.color = lines && ColorWanted(options.color, toStdout && EnableTerminalColor(stdout), getenv("NO_COLOR"));
    // A long dump into a file shows its progress on standard error, when
    // that is a terminal; scripts and pipes see nothing.
    if (IsTerminal(stderr) && (!toStdout || IsRegularFile(stdout))) {
        hooks.context = &g_progressLine;
        hooks.begin = OnDumpBegin;
        hooks.progress = OnDumpProgress;
        WatchProgressLine(&g_progressLine);
    }
    // The dump writes whole blocks of its own: through the stream's buffer
    // each would be copied and split in two.
    if (toStdout)
        setvbuf(stdout, nullptr, _IONBF, 0);
    if (!request.input.path)
        WidenInputPipe(stdin);
    // A console is shown the rendered text as UTF-16, whatever its code page.
    ConsoleText console{};
    if (toStdout && (view.text == DUMP_TEXT_UTF8 || view.text == DUMP_TEXT_GUESS_UTF8 ||
                     view.text == DUMP_TEXT_TABLE) &&
        StartConsoleText(stdout, &console))
        request.output.stream = console.stream;
    DumpJobResult job = RunDumpJob(request, &hooks);
    if (!FinishConsoleText(&console) && job.result.error == DUMP_OK) {
        Say("standard output: the console did not take the whole dump");
        return EXIT_FILE_ERROR;
    }
    if (hooks.begin && g_progressLine.terminal)
        EndProgressLine(&g_progressLine, MonotonicSeconds());
    if (job.guessed)
        SayGuess(job.guess);
    if (job.result.error == DUMP_START_UNKNOWN) {
        return ReportUnknownStart(options, names, job.sizeKnown);
    }
    if (job.result.error == DUMP_ADDRESS_PAST_TOP)
        return ReportAddressPastTop(request, job, names);
    if (job.result.error != DUMP_OK) {
        ReportDumpFailure(job, names);
        return EXIT_FILE_ERROR;
    }
    if (job.bytesDumped == 0 && lines)
        ExplainEmptyDump(options, job);
    return EXIT_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    // A file opened on the number of a closed standard descriptor would
    // take the messages meant for standard error, or be taken for the
    // output.
    const int closedAtStart = OpenClosedStandardDescriptors();
    if (closedAtStart < 0)
        return EXIT_FILE_ERROR;
    // Names in messages are shown in the terminal's character set.
    SetMessageCharacterSet(UserCharacterSet(stderr));
    DumpOptions options;
    char error[256];
    switch (ParseDumpOptions(argc, argv, &options, error, sizeof error)) {
    case OPTIONS_HELP:
        PrintHelp();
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
    // A terminal is not read as input unless asked for with '-'.
    if (!options.request.input.path && IsTerminal(stdin))
        return UsageError(options.reverse ? "missing DUMP" : "missing INPUT");

    const bool fromStdin = IsStandardStream(options.request.input.path);
    const bool toStdout = IsStandardStream(options.request.output.path);
    const JobNames names{fromStdin ? "standard input" : options.request.input.path,
                         toStdout ? "standard output" : options.request.output.path};
    if ((fromStdin && (closedAtStart & 1)) || (toStdout && (closedAtStart & 2))) {
        fprintf(stderr, "%s: %s is closed\n", PROGRAM, toStdout && (closedAtStart & 2) ? names.output : names.input);
        return EXIT_FILE_ERROR;
    }
    const DumpRequest request = RequestOf(options, fromStdin, toStdout);
    // A file size limit is a write that fails, reported as a full disk is.
#ifdef SIGXFSZ
    IgnoreSignal(SIGXFSZ);
#endif
    // Interrupted, a run says what became of its output, unless that is on
    // the terminal before the user's eyes.
    if (!toStdout || !IsTerminal(stdout))
        InstallInterruptHandlers();
    DumpHooks hooks = InterruptHooks(names.input, names.output, request.mode != DUMP_OUTPUT_REPLACE, toStdout);
    return options.reverse ? Reverse(request, hooks, names) : Dump(options, request, hooks, names);
}
