// A second thread beside the streaming loop (range_writer.cpp), which
// hands it one task at a time and waits for it: the loop writes the
// earlier lines of a block while the lane writes the later ones. POSIX
// threads in dump_lane_posix.cpp; the Windows program writes on one
// thread (dump_lane_windows.cpp).
#pragma once

struct DumpLane;
typedef void (*DumpLaneTask)(void* context);

// A lane where the machine has more than one processor and a thread can
// be started; null elsewhere, and the loop then writes every line itself.
DumpLane* StartDumpLane();
// Runs task(context) on the lane and returns at once; the task begun
// before has been waited for.
void BeginDumpLaneTask(DumpLane* lane, DumpLaneTask task, void* context);
// Returns once the task begun last has returned: true when it had not
// returned yet when asked.
bool WaitForDumpLaneTask(DumpLane* lane);
// Ends the lane's thread and frees the lane; lane may be null.
void StopDumpLane(DumpLane* lane);
