// The texts of the failure message box, in code page 932, and the choice
// of one from a failed dump job. Used by DumpMain.
#include "main/failure_message.h"

#include <cerrno>
#include <cstdio>

#include "resource.h"

// The title is PRODUCT_NAME from resource.h, which is ASCII and so reads the same in code page
// 932.
const char DUMP_FAILURE_TITLE[] = PRODUCT_NAME;

namespace {

// "入力ファイルを開けません。"
const char INPUT_NOT_OPENED[] =
    "\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "入力ファイルを読み込めません。"
const char INPUT_NOT_READ[] =
    "\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "出力ファイルを作成できません。"
const char OUTPUT_NOT_CREATED[] =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "出力ファイルに書き込めません。"
const char OUTPUT_NOT_WRITTEN[] =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "ディスクに空きがないため、出力ファイルに書き込めません。"
const char DISK_FULL[] =
    "\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xc9\x8b\xf3\x82\xab\x82\xaa\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41"
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\x81\x42";
// "出力ファイルに入力ファイルが指定されています。"
const char OUTPUT_IS_INPUT[] =
    "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x93\xfc\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b"
    "\x82\xaa\x8e\x77\x92\xe8\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\x81\x42";

// Each sentence fits the size it is given in DUMP_FAILURE_MESSAGE_SIZE. That leaves the four bytes
// of "\r\n\r\n" and PATH_BUFFER_SIZE for the path.
static_assert(sizeof INPUT_NOT_OPENED <= DUMP_FAILURE_SENTENCE_SIZE && sizeof INPUT_NOT_READ <= DUMP_FAILURE_SENTENCE_SIZE
              && sizeof OUTPUT_NOT_CREATED <= DUMP_FAILURE_SENTENCE_SIZE
              && sizeof OUTPUT_NOT_WRITTEN <= DUMP_FAILURE_SENTENCE_SIZE
              && sizeof DISK_FULL <= DUMP_FAILURE_SENTENCE_SIZE && sizeof OUTPUT_IS_INPUT <= DUMP_FAILURE_SENTENCE_SIZE,
              "every sentence fits DUMP_FAILURE_SENTENCE_SIZE");

} // namespace

bool FormatDumpFailure(const DumpResult& result, const DIALOGPARAM& param, char* message)
{
    // These are the defaults: the output's path and the sentence for a failed write.
    // DUMP_WRITE_FAILED keeps them, and so does any error value the switch does not name.
    const char* sentence = OUTPUT_NOT_WRITTEN;
    const char* path = param.outputPath;
    switch (result.error) {
    case DUMP_OK:
        message[0] = '\0';
        return false;
    case DUMP_SAME_FILE: sentence = OUTPUT_IS_INPUT; break;
    case DUMP_INPUT_FAILED: sentence = INPUT_NOT_OPENED; path = param.inputPath; break;
    // Every failure after the input was opened reads as a failed read, named with the input's
    // path.
    case DUMP_READ_FAILED:
    case DUMP_INPUT_CHANGED:
    case DUMP_START_UNKNOWN:  // the dialog never counts its start from the end
    case DUMP_ADDRESS_PAST_TOP:  // nor shows a display offset
        sentence = INPUT_NOT_READ;
        path = param.inputPath;
        break;
    case DUMP_OUTPUT_FAILED: sentence = OUTPUT_NOT_CREATED; break;
    case DUMP_WRITE_FAILED: break;
    }
    // Only the output's own failures become DISK_FULL, and they keep the output's path. For
    // example, DUMP_WRITE_FAILED with ENOSPC gives DISK_FULL, but ENOSPC with DUMP_READ_FAILED
    // keeps INPUT_NOT_READ.
    if (result.sysError == ENOSPC && (result.error == DUMP_OUTPUT_FAILED || result.error == DUMP_WRITE_FAILED))
        sentence = DISK_FULL;
    // message must hold DUMP_FAILURE_MESSAGE_SIZE bytes. snprintf cuts a longer text there and
    // always ends it with a terminator.
    snprintf(message, DUMP_FAILURE_MESSAGE_SIZE, "%s\r\n\r\n%s", sentence, path);
    return true;
}
