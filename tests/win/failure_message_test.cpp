// The message the Windows program shows when a dump fails: which sentence
// for which failure, read back from code page 932, and which path it names,
// byte for byte. Runs natively and under Wine.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dump/text/code_page_map.h"
#include "main/failure_message.h"

namespace {

void AppendUtf8(std::string* out, uint32_t c)
{
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// text read as code page 932, in UTF-8; a byte that is no character as "?".
bool Cp932ToUtf8(const std::string& text, std::string* utf8)
{
    utf8->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        uint32_t row[256];
        if (c < 0x80) {
            *utf8 += static_cast<char>(c);
        } else if (c >= 0xA1 && c <= 0xDF) {
            AppendUtf8(utf8, 0xFF61 + (c - 0xA1));
        } else if (IsShiftJisLeadByte(c) && i + 1 < text.size()) {
            if (!MapCp932Row(c, row))
                return false;
            uint32_t code = row[static_cast<unsigned char>(text[++i])];
            if (code)
                AppendUtf8(utf8, code);
            else
                *utf8 += '?';
        } else {
            *utf8 += '?';
        }
    }
    return true;
}

DIALOGPARAM Request(const char* input, const char* output)
{
    DIALOGPARAM param;
    InitDialogParam(&param);
    snprintf(param.inputPath, sizeof param.inputPath, "%s", input);
    snprintf(param.outputPath, sizeof param.outputPath, "%s", output);
    return param;
}

// Each failure: its sentence, read as code page 932, and the path after the
// blank line: the input's for the input, the output's otherwise. Paths are
// passed as they are, Shift_JIS with a 5C second byte included.
TEST(FailureMessageTest, NamesWhatFailedAndThePath)
{
    const char* INPUT = "C:\\\x83\x5C\x83\x74\x83\x67\\in.bin";  // C:\ソフト\in.bin
    const char* OUTPUT = "D:\\none\\out.txt";
    struct Case {
        DumpError error;
        int sysError;
        const char* sentence;  // UTF-8
        const char* path;
    } cases[] = {
        {DUMP_INPUT_FAILED, ENOENT, "入力ファイルを開けません。", INPUT},
        {DUMP_READ_FAILED, EIO, "入力ファイルを読み込めません。", INPUT},
        {DUMP_READ_FAILED, ENOSPC, "入力ファイルを読み込めません。", INPUT},
        {DUMP_INPUT_CHANGED, 0, "入力ファイルを読み込めません。", INPUT},
        {DUMP_OUTPUT_FAILED, ENOENT, "出力ファイルを作成できません。", OUTPUT},
        {DUMP_OUTPUT_FAILED, EACCES, "出力ファイルを作成できません。", OUTPUT},
        {DUMP_OUTPUT_FAILED, ENOSPC, "ディスクに空きがないため、出力ファイルに書き込めません。", OUTPUT},
        {DUMP_WRITE_FAILED, EIO, "出力ファイルに書き込めません。", OUTPUT},
        {DUMP_WRITE_FAILED, ENOSPC, "ディスクに空きがないため、出力ファイルに書き込めません。", OUTPUT},
        {DUMP_SAME_FILE, 0, "出力ファイルに入力ファイルが指定されています。", OUTPUT},
    };
    const DIALOGPARAM param = Request(INPUT, OUTPUT);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << DescribeDumpError(c.error) << ", " << strerror(c.sysError));
        char message[DUMP_FAILURE_MESSAGE_SIZE];
        ASSERT_TRUE(FormatDumpFailure(DumpResult{c.error, c.sysError}, param, message));
        std::string text(message);
        size_t blank = text.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos) << text;
        std::string sentence;
        if (!Cp932ToUtf8(text.substr(0, blank), &sentence))
            GTEST_SKIP() << "this system has no code page 932 converter";
        EXPECT_EQ(sentence, c.sentence);
        EXPECT_EQ(text.substr(blank + 4), c.path);
    }
}

// A path that fills its buffer is named whole; a dump that did not fail has
// no message.
TEST(FailureMessageTest, FitsTheLongestPathAndNothingForSuccess)
{
    std::string longest(PATH_BUFFER_SIZE - 1, 'x');
    longest[1] = ':';
    DIALOGPARAM param = Request("in.bin", longest.c_str());
    char message[DUMP_FAILURE_MESSAGE_SIZE];
    ASSERT_TRUE(FormatDumpFailure(DumpResult{DUMP_WRITE_FAILED, ENOSPC}, param, message));
    std::string text(message);
    ASSERT_GE(text.size(), longest.size());
    EXPECT_EQ(text.substr(text.size() - longest.size()), longest);

    memset(message, 'x', sizeof message);
    EXPECT_FALSE(FormatDumpFailure(DumpResult{DUMP_OK, 0}, param, message));
    EXPECT_STREQ(message, "");
    EXPECT_STREQ(DUMP_FAILURE_TITLE, "Vellumet");
}

} // namespace
