// The dump job: turns a request into a dump file. The only place that opens
// files; run once by the dialog program after OK, and by the command-line
// front end.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dump.h"
#include "dump_files.h"

DumpResult DumpFailure(DumpError error, int sysError)
{
    return DumpResult{error, sysError == 0 && error != DUMP_SAME_FILE ? EIO : sysError};
}

void InitDialogParam(DIALOGPARAM* param)
{
    memset(param, 0, sizeof *param);
    param->endAddress = SPIN_MAXIMUM;
}

bool IsSamePathName(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

const char* DescribeDumpError(DumpError error)
{
    switch (error) {
    case DUMP_OK: return "done";
    case DUMP_SAME_FILE: return "the output is the input file";
    case DUMP_INPUT_FAILED: return "cannot open the input";
    case DUMP_OUTPUT_FAILED: return "cannot open the output";
    case DUMP_READ_FAILED: return "cannot read the input";
    case DUMP_WRITE_FAILED: return "cannot write the output";
    }
    return "unknown error";
}

DumpResult RunDumpIntoSink(const DIALOGPARAM& param, DumpSource* in, DumpSink* out,
                           DumpProgressFunction progress, void* progressContext)
{
    DumpResult result = WriteDump(out, in, static_cast<uint32_t>(param.startAddress), param.endAddress,
                                  progress, progressContext);
    int sysError = 0;
    if (!out->flush(out->context, &sysError) && result.error == DUMP_OK)
        result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    if (!out->close(out->context, &sysError) && result.error == DUMP_OK)
        result = DumpFailure(DUMP_WRITE_FAILED, sysError);
    return result;
}

DumpResult RunDumpJob(const DIALOGPARAM& param, DumpProgressFunction progress, void* progressContext)
{
    if (IsSamePathName(param.inputPath, param.outputPath))
        return DumpFailure(DUMP_SAME_FILE, 0);
    FILE* in = OpenDumpInput(param.inputPath);
    if (!in)
        return DumpFailure(DUMP_INPUT_FAILED, errno);

    // The output is opened without truncating it, so that an output that is
    // the input under another name (a link, another spelling) is refused
    // before a byte of it is lost.
    FILE* out = OpenDumpOutputUntruncated(param.outputPath);
    if (!out) {
        int sysError = errno;
        fclose(in);
        return DumpFailure(DUMP_OUTPUT_FAILED, sysError);
    }
    DumpResult result{DUMP_OK, 0};
    if (IsSameOpenFile(in, out))
        result = DumpFailure(DUMP_SAME_FILE, 0);
    else if (!TruncateDumpOutput(out))
        result = DumpFailure(DUMP_OUTPUT_FAILED, errno);
    if (result.error != DUMP_OK) {
        fclose(out);
        fclose(in);
        return result;
    }
    // From here on the output holds nothing of what it held: a regular file
    // that does not end whole is removed (after its close, which Windows
    // needs first), so that no dump that looks finished is left.
    const bool removeIfUnfinished = IsRegularFile(out);
    DumpSource source = FileDumpSource(in);
    DumpSink sink = FileDumpSink(out);
    result = RunDumpIntoSink(param, &source, &sink, progress, progressContext);
    fclose(in);
    if (result.error != DUMP_OK && removeIfUnfinished)
        remove(param.outputPath);
    return result;
}

DumpResult RunDumpJobToStream(const DIALOGPARAM& param, FILE* out,
                              DumpProgressFunction progress, void* progressContext)
{
    FILE* in = OpenDumpInput(param.inputPath);
    if (!in)
        return DumpFailure(DUMP_INPUT_FAILED, errno);
    DumpResult result = DumpFailure(DUMP_SAME_FILE, 0);
    if (!IsSameOpenFile(in, out)) {
        DumpSource source = FileDumpSource(in);
        DumpSink sink = StreamDumpSink(out);
        result = RunDumpIntoSink(param, &source, &sink, progress, progressContext);
    }
    fclose(in);
    return result;
}
