/*
 * Prunes old dumps before installing the reporter, so a crash in this run can add a fourth file
 * that stays until the next prune.
 */
#include "engine/CrashHandler.h"

#include <cstdlib>

#include "engine/GameEngine.h"
#include "crash/CrashReporter.h"

namespace CrashHandler {

void Install() {
    PruneDumps();
    CrashReporter::Install(".", GameEngine::GetBuildString().c_str(),
                           IsFullDumpRequested(std::getenv("KELVANE_ENABLE_FULLDUMP")), &OnMinidumpWritten);
}

void PruneDumps() {
    CrashReporter::PruneReports(".", kDumpsKept);
}

bool IsFullDumpRequested(const char* value) {
    // Only the first character counts, so "10" also asks for full dumps.
    return value != nullptr && value[0] == '1';
}

bool OnMinidumpWritten(const char*, int, bool) {
    return true;
}

}  // namespace CrashHandler
