// The functions of the engine's common words (dump.h): a failed result,
// the description of an error, the error number behind a failed call.
// Used by every part of the engine and by the front ends' messages.
#include <cerrno>

#include "dump/dump.h"

DumpResult DumpFailure(DumpError error, int sysError)
{
    return DumpResult{error, sysError == 0 && error != DUMP_SAME_FILE ? EIO : sysError};
}

const char* DescribeDumpError(DumpError error)
{
    switch (error) {
    case DUMP_OK: return "done";
    case DUMP_SAME_FILE: return "the output is the input file";
    case DUMP_INPUT_FAILED: return "cannot open the input";
    case DUMP_START_UNKNOWN: return "the input cannot tell its size";
    case DUMP_ADDRESS_PAST_TOP: return "an address shown would pass 0xFFFFFFFFFFFFFFFF";
    case DUMP_OUTPUT_FAILED: return "cannot open the output";
    case DUMP_READ_FAILED: return "cannot read the input";
    case DUMP_WRITE_FAILED: return "cannot write the output";
    case DUMP_INPUT_CHANGED: return "the input changed size while it was read";
    }
    return "unknown error";
}

int LastSystemError()
{
    return errno ? errno : EIO;
}
