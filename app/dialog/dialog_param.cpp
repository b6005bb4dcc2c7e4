// The dialog's record and its request to the engine; see dialog_param.h.
#include "dialog/dialog_param.h"

#include <cstring>

void InitDialogParam(DIALOGPARAM* param)
{
    memset(param, 0, sizeof *param);
    param->endAddress = SPIN_MAXIMUM;
}

DumpRequest DialogDumpRequest(const DIALOGPARAM& param)
{
    DumpRequest request;
    request.input.path = param.inputPath;
    request.output.path = param.outputPath;
    // The start is read as the 32-bit address it was given as.
    request.start = static_cast<uint32_t>(param.startAddress);
    request.end = DumpLinesBelow(param.endAddress);
    return request;
}
