// The usage line and the help text of vellumet-dump. Used by main.cpp.
#include "report.h"

namespace {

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
    "case and leave out the header; its text column is not read. Copied from a\n"
    "terminal, its TABs may be runs of spaces: the hex column is then at most\n"
    "16 bytes one space apart, ended after the 16th or by a short line's\n"
    "padding to 47 characters. The whole dump is checked before OUTPUT is\n"
    "touched: a line out of shape is reported with its line and column, and\n"
    "nothing is written.\n"
    "\n"
    "Exit status: 0 done (also for an empty range, whose reason goes to standard\n"
    "error); 1 a file could not be read or written, or the dump read back is out\n"
    "of shape; 2 bad usage; 3 the input goes on past 0xFFFFFFFF, the last address\n"
    "a dump shows (the dump stops there); 128+S ended by signal S (130 for\n"
    "Ctrl-C). A run into OUTPUT that fails or is interrupted removes the\n"
    "unfinished file; a --patch says which lines and how many bytes it applied.\n";

} // namespace

void PrintHelp()
{
    fputs(USAGE_LINE, stdout);
    fputs(HELP, stdout);
}

int UsageError(const char* reason)
{
    fprintf(stderr, "%s: %s\n%sTry 'vellumet-dump --help' for more.\n", PROGRAM, reason, USAGE_LINE);
    return EXIT_USAGE;
}
