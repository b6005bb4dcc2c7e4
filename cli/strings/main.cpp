// vellumet-strings: where a file holds text, and what it says, in every
// encoding Japanese data comes in. Turns its options into the finder's
// (text_runs.h), writes each run as a line and a failure as a message and
// an exit status.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "dump/files/dump_files.h"
#include "platform.h"
#include "terminal_text.h"
#include "strings_options.h"
#include "dump/text/text_runs.h"

namespace {

constexpr char PROGRAM[] = "vellumet-strings";

// The statuses main returns: a file that fails sets EXIT_FILE_ERROR for the whole run even when
// later files succeed, while a bad command line or table returns EXIT_USAGE before any file is
// read.
enum {
    EXIT_DONE = 0,
    EXIT_FILE_ERROR = 1,
    EXIT_USAGE = 2,
};

// Help goes to standard output, not standard error, and main returns EXIT_DONE after it.
void PrintHelp()
{
    fputs("Usage: vellumet-strings [OPTION]... [FILE]...\n"
          "Write the runs of text in each FILE (standard input when none, or -): one line\n"
          "per run with its offset, its encoding and its text in UTF-8, TAB-separated.\n"
          "\n"
          "  -n, --min-length=MIN   runs of at least MIN characters (default 4)\n"
          "  -t, --radix=x|d|o      offsets in hex (default), decimal or octal\n"
          "  -e, --encoding=LIST    the encodings to read, comma-separated (default all):\n"
          "                         ascii, shift_jis, euc-jp, utf-8, utf-16le, utf-16be,\n"
          "                         table (with --table)\n"
          "      --table=FILE       also read the bytes as the table of characters FILE\n"
          "      --any              every run the encodings allow, not only those that\n"
          "                         look like Japanese text\n"
          "  -f, --print-file-name  the file's name first on each line\n"
          "  -a, --all              the whole file (always so)\n"
          "  -h, --help             this help\n"
          "      --version          the version\n"
          "\n"
          "Exit status: 0 done, 1 a file could not be read or the output written,\n"
          "2 a wrong command line or table.\n",
          stdout);
}

// The character set of the messages' reader (platform.h), set by main.
CharacterSet g_messageCharset = CHARSET_OTHER;

// Text from the user or the file system escaped for a reader of charset
// (terminal_text.h).
std::string Escaped(const char* text, CharacterSet charset)
{
    // Each byte escapes into at most TERMINAL_ESCAPE_MAX bytes, and one more byte holds the NUL,
    // so the text is never cut; the resize drops the unused tail. For example, "a\n" gets 9 bytes
    // of room and comes back as the 3 bytes a, backslash, n.
    std::string out(strlen(text) * TERMINAL_ESCAPE_MAX + 1, '\0');
    out.resize(EscapeForTerminal(&out[0], out.size(), text, charset));
    return out;
}

// Says what is wrong with the command line, whose words reason may quote
// as typed; returns EXIT_USAGE.
int UsageError(const char* reason)
{
    fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM,
            Escaped(reason, g_messageCharset).c_str(), PROGRAM);
    return EXIT_USAGE;
}

// Standard output in blocks of our own.
struct Output {
    // Runs are gathered here and written with fwrite in blocks of up to 64 KiB.
    char buffer[1 << 16];
    size_t used;
    // Once set, it stays set: no later write is tried, WriteRun returns false, and main reports
    // sysError.
    bool failed;
    // The errno of the first failed write, which main names in its message.
    int sysError;
    // Set once by main before the first file is scanned.
    OffsetRadix radix;
    std::string prefix;  // the file's name and a TAB, with -f
};

// One buffer for the whole run; main flushes it after each file, and it is the context WriteRun
// receives.
Output g_output;

// After a failure the buffered bytes are dropped, not written; used goes back to 0 either way, so
// Put always finds room after a flush.
void Flush(Output& out)
{
    if (out.used > 0 && !out.failed && fwrite(out.buffer, 1, out.used, stdout) != out.used) {
        out.failed = true;
        out.sysError = errno;
    }
    out.used = 0;
}

// When the bytes would overrun the buffer, what is held is flushed first, which keeps the order of
// output. A piece larger than the whole buffer then goes straight to stdout. With 65,000 bytes
// held and a 1,000-byte run, the 65,000 are written and the 1,000 are copied in.
void Put(Output& out, const char* bytes, size_t length)
{
    if (out.used + length > sizeof out.buffer) {
        Flush(out);
        if (length > sizeof out.buffer) {
            if (!out.failed && fwrite(bytes, 1, length, stdout) != length) {
                out.failed = true;
                out.sysError = errno;
            }
            return;
        }
    }
    memcpy(out.buffer + out.used, bytes, length);
    out.used += length;
}

// Digits are made least significant first, then copied reversed into dst, with no NUL, padding or
// prefix. For example, 255 gives "ff" in hex and "377" in octal (7, 7, 3 reversed), and the
// do-while gives "0" for zero.
size_t FormatOffset(char* dst, uint64_t value, OffsetRadix radix)
{
    static const char DIGITS[] = "0123456789abcdef";
    const unsigned base = radix == RADIX_HEX ? 16 : radix == RADIX_OCTAL ? 8 : 10;
    // UINT64_MAX has 22 octal digits, the most any of the three radixes needs.
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = DIGITS[value % base];
        value /= base;
    } while (value > 0);
    for (size_t i = 0; i < n; ++i)
        dst[i] = digits[n - 1 - i];
    return n;
}

// The finder's hook for each run. It writes [name TAB] offset TAB encoding TAB text LF, and it
// returns false once a write has failed.
bool WriteRun(void* context, const TextRun& run)
{
    Output& out = *static_cast<Output*>(context);
    char head[64];
    size_t n = FormatOffset(head, run.offset, out.radix);
    head[n++] = '\t';
    const char* name = RunEncodingName(run.encoding);
    const size_t nameLength = strlen(name);
    memcpy(head + n, name, nameLength);
    n += nameLength;
    head[n++] = '\t';
    // The prefix was escaped by ScanFile and ends in a TAB; it is empty without -f or with only
    // one file.
    if (!out.prefix.empty())
        Put(out, out.prefix.data(), out.prefix.size());
    Put(out, head, n);
    // The run's text is written as the finder gives it, not escaped, because it is the program's
    // data on standard output, not a message.
    Put(out, run.text, run.textLength);
    Put(out, "\n", 1);
    return !out.failed;
}

// Reads every byte of path into bytes in 64 KiB blocks. On an open or read failure it returns
// false, with errno in sysError.
bool ReadWholeFile(const char* path, std::string* bytes, int* sysError)
{
    FILE* f = OpenDumpInput(path);
    if (!f) {
        *sysError = errno;
        return false;
    }
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0)
        bytes->append(block, got);
    // fread returns 0 both at the end and on an error; ferror tells the two apart.
    const bool failed = ferror(f) != 0;
    *sysError = errno;
    fclose(f);
    return !failed;
}

// Reads the table file; returns EXIT_DONE or the status of a failure,
// said on standard error.
int LoadTable(const char* path, CharTable* table)
{
    // The name is escaped once and used in every message below.
    const std::string name = Escaped(path, g_messageCharset);
    std::string bytes;
    int sysError = 0;
    if (!ReadWholeFile(path, &bytes, &sysError)) {
        fprintf(stderr, "%s: cannot read the table %s: %s\n", PROGRAM, name.c_str(), strerror(sysError));
        return EXIT_FILE_ERROR;
    }
    // Static storage keeps the table off the stack, but BuildDisplayWidths still fills it on each
    // call before ParseCharTable reads it.
    static DisplayWidthTable widths;
    BuildDisplayWidths(&widths);
    const CharTableResult result = ParseCharTable(bytes, widths, table);
    // A table that does not parse is reported as path:line:column and exits with 2, as the help
    // says for a wrong table.
    if (result.error != CHAR_TABLE_OK) {
        fprintf(stderr, "%s: %s:%u:%u: %s\n", PROGRAM, name.c_str(), result.line, result.column,
                CharTableErrorText(result.error));
        return EXIT_USAGE;
    }
    // The CP932 note is only said when standard error is a terminal.
    if (table->readAsCp932 && IsTerminal(stderr))
        fprintf(stderr, "%s: %s is not UTF-8: read as CP932\n", PROGRAM, name.c_str());
    for (const std::string& said : DescribeCharTableNotes(*table))
        fprintf(stderr, "%s: %s: %s\n", PROGRAM, name.c_str(), said.c_str());
    return EXIT_DONE;
}

#if defined(__linux__) && defined(SEEK_DATA)
// A regular file read with its holes skipped: their zeros are made here,
// not copied from the system (a sparse disk image of many GiB).
struct SparseFile {
    int fd;
    // The next file offset to read. It starts at 0 and advances by both the zeros made and the
    // bytes read, because pread leaves the descriptor's own offset unused.
    uint64_t position;
};

// Fills dst step by step. SEEK_DATA finds the next data at or after position, and any gap before
// it is filled with zeros without a read. ENXIO means only a hole is left, up to st_size.
// Otherwise pread reads the data. For example, at position 4096 with data next at 8192, 4096 zeros
// are made, then the read goes on from 8192. got falls short of size only at the end of the file.
bool ReadSparse(void* context, unsigned char* dst, size_t size, size_t* got, int* sysError)
{
    SparseFile& f = *static_cast<SparseFile*>(context);
    size_t n = 0;
    while (n < size) {
        const off_t data = lseek(f.fd, static_cast<off_t>(f.position), SEEK_DATA);
        uint64_t zerosTo = 0;
        if (data < 0) {
            // No data after here: a hole to the end of the file.
            struct stat st;
            // Any error other than ENXIO, or a failed fstat, fails the read.
            if (errno != ENXIO || fstat(f.fd, &st) != 0) {
                *sysError = errno;
                return false;
            }
            // Position has reached the file's size, so nothing is left to read.
            if (static_cast<uint64_t>(st.st_size) <= f.position)
                break;
            zerosTo = static_cast<uint64_t>(st.st_size);
        } else if (static_cast<uint64_t>(data) > f.position) {
            zerosTo = static_cast<uint64_t>(data);
        }
        if (zerosTo > f.position) {
            // The zeros are capped both by the room left in dst and by the distance to the next
            // data.
            const size_t zeros = static_cast<size_t>(std::min<uint64_t>(size - n, zerosTo - f.position));
            memset(dst + n, 0, zeros);
            n += zeros;
            f.position += zeros;
            continue;
        }
        const ssize_t r = pread(f.fd, dst + n, size - n, static_cast<off_t>(f.position));
        // A read interrupted by a signal is simply tried again.
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            *sysError = errno;
            return false;
        }
        // pread gave 0 bytes, so the loop stops and returns what it has.
        if (r == 0)
            break;
        n += static_cast<size_t>(r);
        f.position += static_cast<uint64_t>(r);
    }
    *got = n;
    return true;
}
#endif

// Writes the runs of one file; returns its exit status, said on standard
// error when it is not EXIT_DONE.
int ScanFile(TextRunFinder* finder, const char* path, bool withName)
{
    const bool fromStdin = strcmp(path, "-") == 0;
    // Messages name "-" as "standard input" and a path escaped for the terminal's character set.
    const std::string name = fromStdin ? std::string("standard input") : Escaped(path, g_messageCharset);
    // The lines' text is UTF-8 whatever the locale, and so is the name in them.
    g_output.prefix = withName ? (fromStdin ? std::string("-") : Escaped(path, CHARSET_UTF8)) + "\t" : std::string();
    // Standard input is neither opened nor closed here.
    FILE* in = fromStdin ? stdin : OpenDumpInput(path);
    if (!in) {
        fprintf(stderr, "%s: cannot open %s: %s\n", PROGRAM, name.c_str(), strerror(errno));
        return EXIT_FILE_ERROR;
    }
    if (fromStdin)
        WidenInputPipe(stdin);
    // The default reads through the FILE; a regular file may have this replaced below.
    DumpSource source = FileDumpSource(in);
#if defined(__linux__) && defined(SEEK_DATA)
    // sparse lives in this frame, so the source that points to it stays valid through
    // FindTextRuns.
    SparseFile sparse{fileno(in), 0};
    // Only a named regular file is read this way; standard input is always read through its FILE.
    if (!fromStdin && IsRegularFile(in))
        source = DumpSource{&sparse, ReadSparse, nullptr};
#endif
    // Each run found goes to WriteRun with g_output as its context.
    const TextRunResult result = FindTextRuns(finder, source, WriteRun, &g_output);
    if (!fromStdin)
        fclose(in);
    // Only read failures are said here. A failed write stays in g_output, and main reports it
    // after it flushes.
    if (result.error == DUMP_READ_FAILED) {
        fprintf(stderr, "%s: cannot read %s: %s\n", PROGRAM, name.c_str(), strerror(result.sysError));
        return EXIT_FILE_ERROR;
    }
    return EXIT_DONE;
}

} // namespace

int main(int argc, char** argv)
{
    // Set first, because UsageError and every message after it escape names in this character set.
    g_messageCharset = UserCharacterSet(stderr);
    StringsOptions options;
    char error[512];
    // error is filled only when the outcome is STRINGS_BAD.
    switch (ParseStringsOptions(argc, argv, &options, error, sizeof error)) {
    case STRINGS_HELP:
        PrintHelp();
        return EXIT_DONE;
    case STRINGS_VERSION:
        printf("%s %s\n", PROGRAM, VELLUMET_VERSION);
        return EXIT_DONE;
    case STRINGS_BAD:
        return UsageError(error);
    case STRINGS_RUN:
        break;
    }
    // Both streams are set before any byte is read or written.
    SetBinaryMode(stdin);
    SetBinaryMode(stdout);
    // With no FILE, standard input is read, unless it is a terminal: then the usage error is given
    // instead of waiting for typed input.
    if (options.files.empty()) {
        if (IsTerminal(stdin))
            return UsageError("missing FILE");
        options.files.push_back("-");
    }
    // Static, so the pointer the finder is given stays valid for as long as the finder exists.
    static CharTable table;
    if (options.tablePath) {
        const int status = LoadTable(options.tablePath, &table);
        if (status != EXIT_DONE)
            return status;
    }
    // Read only when no finder is made, to name the encoding in the message.
    RunEncoding missing = RUN_ASCII;
    TextRunFinder* finder = NewTextRunFinder(
        TextRunOptions{options.encodings, options.minCharacters, options.anyRun, options.tablePath ? &table : nullptr, false},
        &missing);
    if (!finder) {
        fprintf(stderr, "%s: --encoding %s: this system has no converter for it\n", PROGRAM, RunEncodingName(missing));
        return EXIT_FILE_ERROR;
    }
    g_output.radix = options.radix;
    int status = EXIT_DONE;
    // With -f, a name is only shown when there is more than one file.
    const bool withName = options.fileNames && options.files.size() > 1;
    // A file that fails does not stop the loop; only a failed write does.
    for (const char* path : options.files) {
        if (ScanFile(finder, path, withName) != EXIT_DONE)
            status = EXIT_FILE_ERROR;
        // The output is flushed after each file, so a write error is seen before the next file is
        // scanned.
        Flush(g_output);
        // When the buffer itself did not fail, fflush's errno is the one reported.
        if (g_output.failed || fflush(stdout) != 0) {
            fprintf(stderr, "%s: cannot write standard output: %s\n", PROGRAM,
                    strerror(g_output.failed ? g_output.sysError : errno));
            status = EXIT_FILE_ERROR;
            break;
        }
    }
    DeleteTextRunFinder(finder);
    return status;
}
