#pragma once
// The workbench's error log: "<program>.errors.txt" in the folder for files
// written beside the program (the program folder when writable, else the
// user's data folder). Each line is appended on its own (the file is opened
// and closed per line); a log that cannot be opened drops the line silently,
// as nothing may fail because logging did.

#include <filesystem>

// Appends one line: the formatted text and a line feed. A null format writes nothing.
void ErrorLog_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where ErrorLog_Printf writes.
std::filesystem::path ErrorLog_Path();
// Sends the route-index allocator's failure lines (jMem) to this log.
void ErrorLog_AttachAllocator();
