// The Windows side of second_thread.h: no second thread. The Windows program
// writes one dump file at the speed of the disk, and so the streaming loop
// writes every line itself there. Built in the Windows programs only.
#include "dump/stream/second_thread.h"

SecondThread* StartSecondThread()
{
    return nullptr;
}

void BeginSecondThreadTask(SecondThread*, SecondThreadTask task, void* context)
{
    task(context);
}

bool WaitForSecondThreadTask(SecondThread*)
{
    return false;
}

void StopSecondThread(SecondThread*)
{
}
