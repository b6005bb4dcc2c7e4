// The dialog's record: what the parameters dialog shows and the user fills
// in, and how the main flow turns it into the dump engine's request.
// Portable, so that the tests run the Windows program's dumps everywhere;
// used by the dialog, WinMain and the tests.
#pragma once

#include <cstdint>

#include "dump/job/dump_job.h"
#include "toolbase.h"

// Upper bound of the address up-down controls, and the default end address.
constexpr uint32_t SPIN_MAXIMUM = 0x7FFF;

struct DIALOGPARAM {
    int32_t startAddress;  // rounded down to 16 by the dump; never negative from the dialog
    uint32_t endAddress;   // lines are written while their address is below this
    char inputPath[PATH_BUFFER_SIZE];
    char outputPath[PATH_BUFFER_SIZE];
};

// A new record: start 0, end SPIN_MAXIMUM, both paths empty.
void InitDialogParam(DIALOGPARAM* param);

// The engine's request for the record: the input file into the output
// file, created or emptied, from the start's line up to the last line
// whose address is below the end, the text as its exact bytes. The request
// points into param.
DumpRequest DialogDumpRequest(const DIALOGPARAM& param);
