// What the Windows program tells a person when the dump after OK fails: the
// message box's title and text. Pure and portable, so that the choice of
// text is tested natively; shown by DumpMain.
#pragma once

#include <cstddef>

#include "dialog/dialog_param.h"
#include "dump/dump.h"

// The message box's title, in code page 932 (ASCII).
extern const char DUMP_FAILURE_TITLE[];

// The longest sentence of the message, in bytes with its terminator.
constexpr size_t DUMP_FAILURE_SENTENCE_SIZE = 64;
// The message: a sentence, a blank line, a whole path.
constexpr size_t DUMP_FAILURE_MESSAGE_SIZE = DUMP_FAILURE_SENTENCE_SIZE + 4 + PATH_BUFFER_SIZE;

// Writes into message (DUMP_FAILURE_MESSAGE_SIZE bytes) what failed, as a
// short Japanese sentence in code page 932, then "\r\n\r\n" and the path
// of the file concerned from param: the input's when it could not be
// opened or read, the output's otherwise. A full disk is said as such.
// False, and message empty, for DUMP_OK.
bool FormatDumpFailure(const DumpResult& result, const DIALOGPARAM& param, char* message);
