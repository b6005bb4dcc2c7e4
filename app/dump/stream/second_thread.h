// A second thread beside the streaming loop (range_writer.cpp), which
// hands it one task at a time and waits for it: the loop writes the
// earlier lines of a block while the thread writes the later ones. POSIX
// threads in second_thread_posix.cpp; the Windows program writes on one
// thread (second_thread_windows.cpp).
#pragma once

struct SecondThread;
typedef void (*SecondThreadTask)(void* context);

// A second thread where the machine has more than one processor and a thread can
// be started; null elsewhere, and the loop then writes every line itself.
SecondThread* StartSecondThread();
// Runs task(context) on the thread and returns at once; the task begun
// before has been waited for.
void BeginSecondThreadTask(SecondThread* thread, SecondThreadTask task, void* context);
// Returns once the task begun last has returned: true when it had not
// returned yet when asked.
bool WaitForSecondThreadTask(SecondThread* thread);
// Ends the thread's thread and frees the thread; thread may be null.
void StopSecondThread(SecondThread* thread);
