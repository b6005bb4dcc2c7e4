// The program's entry point and main flow: lists the command line on the
// trace, shows the parameters dialog once and runs the dump after OK.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstring>

#include "dialog/dialog_param.h"
#include "dump/job/dump_job.h"
#include "main/failure_message.h"
#include "dialog/param_dialog.h"
#include "toolbase.h"

// The program's exit statuses.
enum ExitStatus {
    EXIT_DONE = 0,         // a dump written, or the dialog cancelled
    EXIT_NO_MEMORY = 1,    // the argument block could not be allocated
    EXIT_DUMP_FAILED = 2,  // the dump after OK failed; a message box said why
};

// One dialog, at most one dump. A failed dump leaves one line on the trace
// and tells the person in a message box. The dialog has ended, so the box
// has no owner, and Windows may have put another program's window in
// front: the box asks to come to the foreground, which the program that
// just took the OK may do.
static int DumpMain()
{
    DIALOGPARAM param;
    InitDialogParam(&param);
    if (!ShowParamDialog(&param))
        return EXIT_DONE;

    const DumpResult result = RunExactDumpJob(DialogDumpRequest(param)).result;
    if (result.error == DUMP_OK)
        return EXIT_DONE;
    if (result.sysError != 0)
        GetDebugPrintf()("RunDumpJob: %s (%s)\r\n", DescribeDumpError(result.error), strerror(result.sysError));
    else
        GetDebugPrintf()("RunDumpJob: %s\r\n", DescribeDumpError(result.error));
    char message[DUMP_FAILURE_MESSAGE_SIZE];
    FormatDumpFailure(result, param, message);
    MessageBoxA(NULL, message, DUMP_FAILURE_TITLE, MB_ICONERROR | MB_OK | MB_SETFOREGROUND);
    return EXIT_DUMP_FAILED;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    int argc = 0;
    char** argv = SplitCommandLine(GetCommandLineA(), &argc);
    if (!argv)
        return EXIT_NO_MEMORY;
    for (int i = 0; i < argc; ++i)
        GetDebugPrintf()("argv[%2d]=%s\r\n", i, argv[i]);

    InitCommonControls();
    CoInitialize(NULL);
    const int status = DumpMain();
    CoUninitialize();
    FreeArgv(argv);
    return status;
}
