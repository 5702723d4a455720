#pragma once
// The crash reporter: a handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT that runs on
// an alternate signal stack, writes a text report ("*.dmp") into a folder and then lets the
// signal take its course. Only async-signal-safe calls run inside the handler.
//
//     CrashReporter::Install(".", buildVersion, fullDump, nullptr);
//
// A report holds the signal with its code, the fault address (or, for a signal a process sent,
// that process), the build version, the process id and a backtrace of the crashing thread
// (libunwind). The alternate stack belongs to the installing thread; a crash on another thread
// is reported on that thread's own stack. Handlers installed before ours (the
// sanitizers') are restored before the signal goes on, so they still see the crash: a fault
// repeats at its instruction, a raised signal is raised again.
#include <cstddef>
#include <cstdint>

namespace CrashReporter {

// Told after a report was written (or failed to be): `path` is the report's file, `written`
// whether it is complete. Runs inside the signal handler: async-signal-safe calls only.
using ReportCallback = bool (*)(const char* path, int signalNumber, bool written);

// Installs the handler (once; a second call replaces the settings). `folder` and
// `buildVersion` are copied (cut to fit their buffers). `fullDump` also lifts the core-file
// size limit to its hard maximum, so the system writes a full core after the report. False
// when a handler could not be installed.
bool Install(const char* folder, const char* buildVersion, bool fullDump, ReportCallback callback);
// Restores the handlers that were there before Install (tests).
void Remove();
bool IsInstalled();

// Writes a report for `signalNumber` now, as the handler does, without any signal (tests and
// diagnostics). Answers whether the report was complete; its path goes to `pOutPath`.
bool WriteReport(int signalNumber, const void* faultAddress, char* pOutPath, size_t pathSize);

// The reports ("*.dmp" files, not folders) in `folder`, newest creation time first (the
// modification time where the file system keeps no creation time); those after the first
// `keep` are deleted. Failures are ignored. Answers how many were deleted.
int32_t PruneReports(const char* folder, int32_t keep);

}  // namespace CrashReporter
