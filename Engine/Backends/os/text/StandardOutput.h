#pragma once
// The process's standard output and error streams, where the console echoes its lines.
#include <cstddef>

// Writes `length` bytes of `text` and a line feed to standard error when `toError` is set,
// else to standard output, and flushes the stream. Write errors are ignored: there is
// nowhere left to report them.
void WriteStandardOutputLine(const char* text, size_t length, bool toError);
