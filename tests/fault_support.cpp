// Helpers of the fault tests: hashes, listings, child processes.
#include "fault_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Becomes "nobody" when running as root; a no-op for other users, whom
// permissions already bind.
bool DropPrivileges()
{
    if (geteuid() != 0)
        return true;
    // When the passwd database has no "nobody" entry, fixed ids are used in its place.
    struct passwd* nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    // Supplementary groups and the group are changed first, because after setuid a process that is
    // no longer root may not change them. The final geteuid check counts a switch that reported
    // success but did not take effect as a failure.
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0 && geteuid() == uid;
}

int WaitForChild(pid_t pid)
{
    int status;
    // waitpid is retried when a signal interrupts it; any other failure gives -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal gives -1, the same as a failed wait.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int RunInChild(const std::function<int()>& body, bool unprivileged)
{
    // Buffered stdio output is flushed before fork, so the child does not inherit it and write it
    // a second time.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // Exit code 255 marks a failed switch, which the parent turns into -1.
        if (unprivileged && !DropPrivileges())
            _exit(255);
        // Only the low byte of body's result reaches the parent: 256 exits as 0, and 255 comes
        // back as -1, just like a failed switch.
        int result = body();
        fflush(nullptr);
        _exit(result & 0xFF);  // _exit: no atexit handlers or leak check of the parent's state
    }
    int code = WaitForChild(pid);
    return code == 255 ? -1 : code;
}

std::string WhyPermissionsCannotBeTested()
{
    TempDir dir;
    std::string open = dir.File("open.txt");
    std::string probe = dir.File("probe");
    WriteFile(open, "x");
    WriteFile(probe, "x");
    // The folder is made searchable by others and open.txt readable, so that only probe's mode 0
    // can stand between the unprivileged child and a read.
    chmod(dir.Path().c_str(), 0755);
    chmod(open.c_str(), 0644);
    chmod(probe.c_str(), 0);
    // These values come back as the child's exit code. RunInChild adds -1 for a child that could
    // not fork or switch users.
    enum { REFUSED, READ_ANYWAY, CANNOT_REACH, OTHER };
    int outcome = RunInChild([&] {
        // Opening open.txt first tells a folder the child cannot reach at all apart from a refused
        // read of probe.
        int reachable = ::open(open.c_str(), O_RDONLY);
        if (reachable < 0)
            return int(CANNOT_REACH);
        close(reachable);
        int fd = ::open(probe.c_str(), O_RDONLY);
        // Only EACCES counts as permissions at work; any other errno falls into the default case.
        return fd >= 0 ? int(READ_ANYWAY) : errno == EACCES ? int(REFUSED) : int(OTHER);
    }, true);
    switch (outcome) {
    case REFUSED:
        return "";
    case READ_ANYWAY:
        return "the unprivileged user reads a file without read permission: permissions are not enforced here";
    case CANNOT_REACH:
        return "the unprivileged user cannot reach the temporary folder " + dir.Path();
    case -1:
        return "cannot run a child as an unprivileged user (no user \"nobody\", or no right to switch)";
    default:
        return "the unprivileged user cannot open files in the temporary folder " + dir.Path();
    }
}

std::string CopyProgramInto(const std::string& program, const std::string& folder)
{
    std::error_code ec;
    // The path is made absolute so that a child running in another working directory, such as "/"
    // for an unprivileged StartProcess, can still find the copy.
    fs::path copy = fs::absolute(fs::path(folder) / fs::path(program).filename(), ec);
    if (ec || !fs::copy_file(program, copy, fs::copy_options::overwrite_existing, ec) || ec)
        return "";
    // Mode 0755 lets every user run the copy, whatever the original's mode.
    chmod(copy.c_str(), 0755);
    return copy.string();
}

std::string UnfinishedFileFor(const std::string& folder, const std::string& name)
{
    const std::string prefix = "." + name + ".vellumet-unfinished-";
    std::error_code ec;
    // With the error code, a missing or unreadable folder ends the loop at once and yields "".
    // Otherwise the first entry in directory order whose name starts with the prefix is returned.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            return entry.path().string();
    return "";
}

const NamedSignal HANDLED_SIGNALS[11] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGPIPE, "SIGPIPE"},
    {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"}, {SIGUSR1, "SIGUSR1"},     {SIGUSR2, "SIGUSR2"},
    {SIGXCPU, "SIGXCPU"}, {SIGPROF, "SIGPROF"}, {SIGVTALRM, "SIGVTALRM"},
};

StartedProcess StartProcess(const std::string& program, const std::vector<std::string>& args,
                            const ProcessOptions& options)
{
    StartedProcess process{-1, -1, ""};
    // mkdtemp replaces the trailing Xs in place, so pattern itself becomes the capture folder's
    // name.
    std::string pattern = (fs::temp_directory_path() / "vellumet-process-XXXXXX").string();
    if (!mkdtemp(&pattern[0]))
        return process;
    process.captureDir = pattern;
    std::string outPath = options.stdoutPath.empty() ? process.captureDir + "/stdout" : options.stdoutPath;
    std::string errPath = options.stderrPath.empty() ? process.captureDir + "/stderr" : options.stderrPath;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    // Both pipe ends are close-on-exec, so the program keeps neither of them. The read end
    // survives only as the descriptor 0 that dup2 makes, since dup2 does not copy that flag.
    if (options.stdinPipe && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return process;
    // Flushed before fork for the same reason as in RunInChild.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        int outFlags = O_WRONLY | O_CREAT | (options.appendStdout ? O_APPEND : O_TRUNC);
        int out = open(outPath.c_str(), outFlags, 0644);
        // A given stderrPath is opened without O_CREAT or O_TRUNC, so it must already exist and
        // keeps its content. O_NOCTTY keeps a terminal from becoming the child's controlling
        // terminal.
        int err = options.stderrPath.empty() ? open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                             : open(errPath.c_str(), O_WRONLY | O_NOCTTY);
        // Exit code 126 marks a failure to set up the child and 127 a failed execv; the caller
        // sees both as FinishProcess's exitCode.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        close(out);
        close(err);
        int in = options.stdinPipe ? pipeEnds[0]
               : options.stdinPath.empty() ? -1 : open(options.stdinPath.c_str(), O_RDONLY);
        // With neither a pipe nor a stdinPath, descriptor 0 stays this process's.
        if ((options.stdinPipe || !options.stdinPath.empty()) && (in < 0 || dup2(in, 0) < 0))
            _exit(126);
        std::string workingDirectory = options.workingDirectory;
        if (workingDirectory.empty() && options.unprivileged)
            workingDirectory = "/";
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        // The limit is set before privileges are dropped, while raising a hard limit is still
        // allowed. SIGXFSZ is reset so that going over the limit ends the program, even if this
        // process had it ignored.
        if (options.fileSizeLimit >= 0) {
            struct rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                   static_cast<rlim_t>(options.fileSizeLimit)};
            signal(SIGXFSZ, SIG_DFL);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        if (options.unprivileged && !DropPrivileges())
            _exit(126);
        // WriteToProcess sets SIGPIPE to ignored in this process, and an ignored disposition
        // survives execv, so it is reset here. ignoredSignals are applied afterwards, so they can
        // still ignore it.
        signal(SIGPIPE, SIG_DFL);
        for (int number : options.ignoredSignals)
            signal(number, SIG_IGN);
        // Descriptors are closed last, after the dup2 calls above, so closing 1 leaves the program
        // with no standard output at all.
        for (int fd : options.closedDescriptors)
            close(fd);
        // execv does not search PATH, so program must be a path.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (options.stdinPipe) {
        // The parent never reads the pipe. On a failed fork the write end has no reader, so it is
        // closed as well.
        close(pipeEnds[0]);
        if (pid < 0)
            close(pipeEnds[1]);
        else
            process.stdinPipe = pipeEnds[1];
    }
    process.pid = pid;
    return process;
}

bool WriteToProcess(const StartedProcess& process, const std::string& bytes)
{
    // A process that stops reading must not end this one with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // Writes repeat until every byte is taken, since a pipe write may take fewer. A write
    // interrupted by a signal is retried, and a 0 or an error such as EPIPE from a child that
    // closed its input gives false.
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(process.stdinPipe, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

ProcessResult FinishProcess(StartedProcess* process, const ProcessOptions& options)
{
    // The pipe is closed before waiting, so a child reading standard input sees its end instead of
    // blocking while this process waits for it.
    if (process->stdinPipe >= 0) {
        close(process->stdinPipe);
        process->stdinPipe = -1;
    }
    if (process->pid < 0)
        return ProcessResult{-1, "", "could not start the process"};
    ProcessResult result{WaitForChild(process->pid), "", ReadFile(process->captureDir + "/stderr")};
    // Standard output is read back only when it was captured; with a stdoutPath it stays in that
    // file.
    if (options.stdoutPath.empty())
        result.out = ReadFile(process->captureDir + "/stdout");
    std::error_code ec;
    // A failure to remove the capture folder is ignored. pid is then set to -1, so the process is
    // not waited for twice.
    fs::remove_all(process->captureDir, ec);
    process->pid = -1;
    return result;
}

std::string MakePathOfLength(const std::string& folder, size_t length)
{
    const size_t NAME_MAX_HERE = 200;
    // The folder and each level below it are created, so the returned path's parent exists.
    fs::create_directories(folder);
    std::string path = folder;
    // Take folder "/tmp/x" (6 bytes) and length 300. One 200-byte folder makes the path 207 bytes;
    // 207+1+200 is not below 300, so the last name takes 300-207-1 = 92 bytes. length must exceed
    // the folder's size plus one.
    while (path.size() + 1 + NAME_MAX_HERE < length) {
        // Leaves room for a last name of at least 10 bytes.
        size_t name = std::min(NAME_MAX_HERE, length - path.size() - 1 - 10);
        path += "/" + std::string(name, 'd');
        fs::create_directory(path);
    }
    return path + "/" + std::string(length - path.size() - 1, 'f');
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options, const std::string& stdinBytes)
{
    StartedProcess process = StartProcess(program, args, options);
    // WriteToProcess's result is not checked, because FinishProcess closes the pipe either way.
    if (process.stdinPipe >= 0)
        WriteToProcess(process, stdinBytes);
    return FinishProcess(&process, options);
}

void MakeForbiddenFiles(const TempDir& dir)
{
    // These modes hold back only a user without root's privileges, so they matter only in a child
    // run unprivileged.
    fs::create_directory(dir.File("locked"));
    chmod(dir.File("locked").c_str(), 0555);
    WriteFile(dir.File("secret.bin"), "secret");
    chmod(dir.File("secret.bin").c_str(), 0);
    WriteFile(dir.File("kept.txt"), "kept");
    chmod(dir.File("kept.txt").c_str(), 0444);
}
