// The Windows side of dump_lane.h: no second thread. The Windows program
// writes one dump file at the speed of the disk, and so the streaming loop
// writes every line itself there. Built in the Windows programs only.
#include "dump/stream/dump_lane.h"

DumpLane* StartDumpLane()
{
    return nullptr;
}

void BeginDumpLaneTask(DumpLane*, DumpLaneTask task, void* context)
{
    task(context);
}

bool WaitForDumpLaneTask(DumpLane*)
{
    return false;
}

void StopDumpLane(DumpLane*)
{
}
