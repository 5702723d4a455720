#pragma once
// Crash dumps: the first thing the program does is to prune old dumps and install the crash
// handler, which writes a "*.dmp" report into the working folder when the process crashes.
// The environment variable "KELVANE_ENABLE_FULLDUMP" beginning with "1" asks for full dumps:
// the report says so and the system may also write a full core file.
namespace CrashHandler {

// Prunes the dumps of the working folder, then installs the handler.
void Install();
// Keeps the three newest "*.dmp" files of the working folder (by creation time).
void PruneDumps();
// Whether a value of "KELVANE_ENABLE_FULLDUMP" asks for full dumps (null for unset).
bool IsFullDumpRequested(const char* value);
// Told when a dump was written; answers true (the dump counts as handled). No store client
// that takes crash dumps runs on this system. Async-signal-safe.
bool OnMinidumpWritten(const char* path, int signalNumber, bool written);

constexpr int kDumpsKept = 3;

}  // namespace CrashHandler
