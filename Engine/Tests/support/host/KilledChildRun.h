#pragma once
// Runs one test of this runner in a child process of its own (its job workers are its own, which
// a bare fork would not give it), with `variable` set to `value` so the test knows it is the
// child; the child limits its files to 4 KiB, so the system stops it (SIGXFSZ) half-way through
// a large write, as a killed program would stop. Answers whether the child died so.
#include <string>

bool RunChildTestStoppedByFileLimit(const char* testFilter, const char* variable, const std::string& value);

// In the child: limits every file it writes to 4 KiB and stops the child after `seconds`, so a
// child that never writes cannot hang the runner.
void LimitChildFileSize(unsigned seconds);

// `size` letters that do not compress (the same each time), to make a save large.
std::string IncompressibleText(size_t size);
