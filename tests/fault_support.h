// Helpers of the tests of the dump job and of vellumet-dump on POSIX:
// running a job or the program as a child process, as a user that file
// permissions bind, and paths of a given length. The one runner of
// vellumet-dump as a process for the tests.
#pragma once

#include "temp_dir.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>


// Runs body in a child process, as the user "nobody" when unprivileged is
// true and this process is root, and returns what body returned (0-255), or
// -1 when the child could not be run or switched.
int RunInChild(const std::function<int()>& body, bool unprivileged);

// Why permissions cannot be tested here, or "" when they can: the user
// that RunInChild(..., true) runs as must exist, reach the temporary folder
// and be refused a file without read permission there (a user that
// bypasses permissions, or a file system that ignores them, is not).
std::string WhyPermissionsCannotBeTested();

// A copy of program in folder that every user may run, for a child that
// drops its privileges and may not reach the original (a checkout under
// /root, which is 0700). Returns its absolute path, or "" on failure.
std::string CopyProgramInto(const std::string& program, const std::string& folder);

class TempDir;

// A path of exactly length bytes inside folder (which it must be longer
// than by a few bytes), made of folders no name of which is longer than the
// system allows; the folders are created, the last name is not.
std::string MakePathOfLength(const std::string& folder, size_t length);

// Makes in dir what permissions forbid to an unprivileged user: a folder
// "locked" it may not write, a file "secret.bin" it may not read and a file
// "kept.txt" (holding "kept") it may not write.
void MakeForbiddenFiles(const TempDir& dir);

// The path of the new file that vellumet-dump writes in folder in place of
// the file name there (".NAME.vellumet-unfinished-XXXXXX"), or "" when
// there is none.
std::string UnfinishedFileFor(const std::string& folder, const std::string& name);

// Every signal whose default ends a program that vellumet-dump handles,
// with its name.
struct NamedSignal {
    int number;
    const char* name;
};
extern const NamedSignal HANDLED_SIGNALS[11];

struct ProcessResult {
    int exitCode;      // -1 when the process did not exit normally
    std::string out;   // standard output, unless redirected
    std::string err;   // standard error
};

struct ProcessOptions {
    std::string workingDirectory;  // empty: this process's
    std::string stdoutPath;        // empty: captured in ProcessResult::out
    std::string stderrPath;        // an existing file or terminal; empty: captured in ProcessResult::err
    bool appendStdout = false;     // open stdoutPath for appending
    std::string stdinPath;         // empty: this process's standard input
    bool stdinPipe = false;        // standard input from a pipe (see StartProcess)
    bool unprivileged = false;     // run as "nobody" when this process is root; without a
                                   // working directory it runs in "/", which every user may enter
    long long fileSizeLimit = -1;  // largest file it may write, as `ulimit -f` sets it (SIGXFSZ at its default)
    std::vector<int> closedDescriptors;  // closed before the program starts (0, 1, 2)
    std::vector<int> ignoredSignals;     // ignored when the program starts, as nohup leaves SIGHUP
};

// Runs program with args (without argv[0]) and waits for it. With
// options.stdinPipe, stdinBytes go down the pipe and then it is closed.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = ProcessOptions(), const std::string& stdinBytes = "");

// A process started and not yet waited for; what it writes to standard
// output (unless redirected) and error goes into files in a folder of its
// own, removed by FinishProcess.
struct StartedProcess {
    int pid;         // -1 when it could not be started
    int stdinPipe;   // the write end of its standard input with options.stdinPipe, else -1
    std::string captureDir;
};

StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options = ProcessOptions());
// Writes bytes down the process's standard input pipe; false when it is gone.
bool WriteToProcess(const StartedProcess& process, const std::string& bytes);
// Closes the pipe, waits for the process and gathers what it wrote.
ProcessResult FinishProcess(StartedProcess* process, const ProcessOptions& options = ProcessOptions());
