// What vellumet-dump does when a signal ends it during a dump (SIGINT,
// SIGTERM, SIGHUP; Ctrl-C on Windows): it removes the unfinished output
// file, if one is named, says so on standard error and exits with 128 plus
// the signal's number. Used by main.cpp.
#pragma once

// Sets the handlers; a signal before SetUnfinishedOutput only ends the run.
void InstallInterruptHandlers();

// Names the output file a signal now removes; null when there is none (the
// dump is done, or its output must be kept).
void SetUnfinishedOutput(const char* path);
