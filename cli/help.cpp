// The usage line and the help text of vellumet-dump. Used by main.cpp.
#include "report.h"

namespace {

// The three forms of the command, each line ending in its own newline; continuation lines are
// indented to sit under the first option after the program name. The same text opens both the help
// on standard output and the usage error on standard error, so a change here shows in both places.
const char USAGE_LINE[] =
    "Usage: vellumet-dump [--start N] [--end N | --length N] [--text T] [INPUT [OUTPUT]]\n"
    "                     [--encoding E] [--color WHEN] [--squeeze | --no-squeeze]\n"
    "                     [--display-offset N]\n"
    "       vellumet-dump --format plain|c [--start N] [--end N | --length N]\n"
    "                     [--columns N] [--upper] [--name NAME] [INPUT [OUTPUT]]\n"
    "       vellumet-dump --reverse [--format plain] [--patch [--grow]]\n"
    "                             [--display-offset N] [--no-size-limit] [DUMP [OUTPUT]]\n";

// Adjacent literals join into one array, so each line needs its own explicit \n or it runs into
// the next. The text is written with fputs, not printf, so a '%' would print as it stands. In the
// source, \" and \\e appear as " and \e in the output. The help is printed straight after
// USAGE_LINE, so its first sentence follows the usage block with no blank line between them.
const char HELP[] =
    "Writes a hex dump of INPUT, its bytes also shown as text (Shift_JIS unless\n"
    "--encoding says otherwise), to OUTPUT, or to standard output when OUTPUT is\n"
    "omitted or '-'. INPUT '-', or no INPUT when standard input is not a\n"
    "terminal, reads standard input. With --reverse, reads such a dump (DUMP;\n"
    "standard input for '-', or when DUMP is omitted and standard input is not\n"
    "a terminal) and writes its bytes back.\n"
    "\n"
    "      --start N     first address, rounded down to a multiple of 16 (default\n"
    "                    0); -N: N bytes before the end of an input that can seek\n"
    "      --end N       write the lines whose address is below N (default: to the\n"
    "                    end)\n"
    "  -n, --length N    end exactly after N bytes from the start (the last line is\n"
    "                    short); not with --end\n"
    "  -E, --encoding E  how the bytes are read for the text column: shift_jis\n"
    "                    (the default; also sjis, cp932, ms932, windows-31j),\n"
    "                    euc-jp, utf-8, utf-16le, utf-16be, or auto: chosen from\n"
    "                    the first 64 KiB, plain ASCII as shift_jis, UTF-16 only\n"
    "                    with its NUL bytes; see ENCODINGS in the manual page\n"
    "      --text T      the text column: raw (the exact bytes of the input; also\n"
    "                    sjis; only with shift_jis), utf-8 (the characters in\n"
    "                    UTF-8, aligned for a terminal, spaces for the TABs),\n"
    "                    ascii (printable ASCII alone, other characters dots) or\n"
    "                    auto (default: on a terminal by its locale, utf-8 for\n"
    "                    UTF-8, raw for Shift_JIS, ascii for any other; into\n"
    "                    files and pipes raw for shift_jis, utf-8 for the other\n"
    "                    encodings)\n"
    "      --color WHEN  colour the bytes by kind in the hex and text columns: auto\n"
    "                    (default: when standard output is a terminal and NO_COLOR\n"
    "                    is unset or empty), always or never; see COLOURS in the\n"
    "                    manual page\n"
    "      --colour WHEN  the same\n"
    "  -s, --squeeze     write '*' in place of the lines that repeat the 16 bytes\n"
    "                    of the line before, and end with the address after the\n"
    "                    last byte (default on a terminal)\n"
    "      --no-squeeze  write every line (default everywhere else)\n"
    "      --display-offset N  add N to every address shown (an image loaded\n"
    "                    at N; none may pass 0xFFFFFFFFFFFFFFFF); --start, --end\n"
    "                    and --length stay offsets into INPUT; with --reverse,\n"
    "                    subtract N from every address read\n"
    "      --format F    what is written: dump (the default), plain (the hex digits\n"
    "                    alone, 30 bytes a line) or c (a C array and its length);\n"
    "                    --start and --end are then exact; see FORMATS in the\n"
    "                    manual page\n"
    "  -p                the same as --format plain\n"
    "  -i                the same as --format c\n"
    "  -c, --columns N   bytes a line: plain 0 to 65536 (default 30; 0: one line),\n"
    "                    c 1 to 65536 (default 12)\n"
    "  -u, --upper       upper-case hex digits in plain and c (\"0X\" in c)\n"
    "      --name NAME   the C array's name, a C identifier (default: INPUT's path,\n"
    "                    each byte but ASCII letters and digits a '_'; none, the\n"
    "                    bytes alone, for standard input)\n"
    "  -r, --reverse     write the bytes of DUMP's hex column to OUTPUT, created or\n"
    "                    emptied, or to standard output, from the first line's\n"
    "                    address on; a gap between lines becomes zero bytes; with\n"
    "                    --format plain, the bytes of plain hex from offset 0 on\n"
    "      --patch       with --reverse: write each line's bytes at its address\n"
    "                    into the existing file OUTPUT, changing no other byte\n"
    "      --grow        with --patch: let lines reach past the end of OUTPUT\n"
    "      --no-size-limit  with --reverse: write more than 64 GiB into a pipe, a\n"
    "                    terminal or a device (a few lines far apart stand for\n"
    "                    that many zeros)\n"
    "  -h, --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "A long option may be shortened to any beginning that names no other\n"
    "(--len 16); a short one may have its value joined to it (-n16). Names of\n"
    "encodings and of text columns may be written in any case. In messages,\n"
    "controls and bytes the terminal cannot show in names are escaped (\\e, \\x9b).\n"
    "\n"
"N is decimal or 0x-prefixed hex, optionally followed by k, M, G, T (or KiB,\n"
    "MiB, GiB, TiB: times 1024, 1024^2, 1024^3, 1024^4); any 64-bit offset. An\n"
    "address has 8 hex digits, more from 0x100000000 on. Lines end in CR LF.\n"
    "A dump read back may end its lines in LF alone, write hex digits in either\n"
    "case, leave out the header, begin with a UTF-8 byte order mark, hold blank\n"
    "lines and lack the last line end; its text column is not read. Copied from a\n"
    "terminal, its TABs may be runs of spaces: the hex column is then at most\n"
    "16 bytes one space apart, ended after the 16th or by a short line's\n"
    "padding to 47 characters. The whole dump is checked before OUTPUT is\n"
    "touched: a line out of shape is reported with its line and column, and\n"
    "nothing is written; so is a result that OUTPUT cannot take (a file: the free\n"
    "space, the file size limit, the largest file; gaps are holes). In a squeezed\n"
    "dump, '*' repeats the line before it up to the address of the line after it.\n"
    "\n"
    "Exit status: 0 done (also for an empty range, whose reason goes to standard\n"
    "error); 1 a file could not be read or written, the input changed size while\n"
    "it was read, or the dump read back is out of shape; 2 bad usage; 128+S ended\n"
    "by signal S (130 for Ctrl-C). OUTPUT is written as a new file beside it that\n"
    "replaces it only when the run succeeds: a run that fails or is interrupted\n"
    "leaves OUTPUT as it was; a --patch says which lines and how many bytes it\n"
    "applied; an interrupted run into standard output (not a terminal) says that\n"
    "it is incomplete.\n";

} // namespace

// Writes the usage forms and then the help to standard output. It neither flushes nor checks for
// errors, and it does not end the program: the caller decides what happens next.
void PrintHelp()
{
    // The usage line must come first, because HELP reads as a description of the forms it lists
    // (INPUT, OUTPUT, DUMP).
    fputs(USAGE_LINE, stdout);
    // This is one unformatted write of the whole help text, so its length and any '%' characters
    // in it have no effect on how it is written.
    fputs(HELP, stdout);
}

// Reports a bad command line in three steps: the reason through Say, then the usage forms and a
// pointer to --help on standard error. Standard output receives nothing, so a dump being piped
// elsewhere is never mixed with the message.
int UsageError(const char* reason)
{
    // The reason is passed as an argument to "%s" rather than used as the format string. If it
    // quotes something the user typed that contains '%', that text is printed literally instead of
    // being read as a conversion.
    Say("%s", reason);
    // USAGE_LINE already ends in a newline, so the "Try" hint begins on its own line directly
    // under the last usage form, with nothing printed in between.
    fprintf(stderr, "%sTry 'vellumet-dump --help' for more.\n", USAGE_LINE);
    // The function returns EXIT_USAGE rather than exiting, so a caller can write return
    // UsageError(...) and pass the status back up as the program's result.
    return EXIT_USAGE;
}
