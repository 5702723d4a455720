// Crash dumps: a child process crashes with the handler installed and leaves a readable
// report; old reports are pruned to the three newest; the full-dump switch.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/CrashHandler.h"
#include "crash/CrashReporter.h"
#include "os/threads/ThreadYield.h"
#include "support/host/TempFolder.h"

namespace {

[[gnu::noinline]] void CrashBySegv() {
    volatile int* address = reinterpret_cast<volatile int*>(uintptr_t{0x10});
    *address = 1;
}
[[gnu::noinline]] void CrashByTrap() { __builtin_trap(); }
[[gnu::noinline]] void CrashByAbort() { std::abort(); }
[[gnu::noinline]] void CrashByFpe() { raise(SIGFPE); }
[[gnu::noinline]] void CrashByBus() { raise(SIGBUS); }

std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dmp") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Forks a child that installs the handler into `folder` and runs `crash`. Answers the child's
// wait status. The child's standard error goes nowhere: a sanitizer that had the signal
// before us reports the crash there after our report.
int CrashChild(const std::string& folder, void (*crash)(), bool fullDump) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (!CrashReporter::Install(folder.c_str(), "test-build 1.2", fullDump, &CrashHandler::OnMinidumpWritten))
            _exit(40);
        struct rlimit limit = {};
        getrlimit(RLIMIT_CORE, &limit);
        if (fullDump && limit.rlim_cur != limit.rlim_max)
            _exit(41);
        // The lifted limit is checked; the test writes no core file.
        limit.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &limit);
        crash();
        _exit(42);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(CrashHandler, ACrashingChildLeavesAReadableReport) {
    const struct {
        void (*mCrash)();
        int mSignal;
        const char* mpLine;
        const char* mpFunction;
    } cases[] = {
        {&CrashBySegv, SIGSEGV, "signal: 11 (SIGSEGV)", "CrashBySegv"},
        {&CrashByTrap, SIGILL, "signal: 4 (SIGILL)", "CrashByTrap"},
        {&CrashByAbort, SIGABRT, "signal: 6 (SIGABRT)", "CrashByAbort"},
        {&CrashByFpe, SIGFPE, "signal: 8 (SIGFPE)", "CrashByFpe"},
        {&CrashByBus, SIGBUS, "signal: 7 (SIGBUS)", "CrashByBus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mpLine);
        TempFolder folder("crash");
        ASSERT_TRUE(folder.IsValid());
        const int status = CrashChild(folder.GetPath(), c.mCrash, false);
        // The signal went on: the child died of it, or a sanitizer that had it before us
        // reported it and ended the child with a failure code.
        if (WIFSIGNALED(status))
            EXPECT_EQ(WTERMSIG(status), c.mSignal);
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 40) << status;
        const std::vector<std::string> reports = Reports(folder.GetPath());
        ASSERT_EQ(reports.size(), 1u);
        const std::string report = ReadFile(folder.File(reports[0]));
        EXPECT_EQ(report.rfind("Playhost crash report\n", 0), 0u) << report;
        EXPECT_NE(report.find(std::string(c.mpLine) + "\n"), std::string::npos) << report;
        EXPECT_NE(report.find("build: test-build 1.2\n"), std::string::npos) << report;
        EXPECT_NE(report.find("full dump: no\n"), std::string::npos) << report;
        EXPECT_NE(report.find("backtrace:\n  #0 0x"), std::string::npos) << report;
        EXPECT_NE(report.find(c.mpFunction), std::string::npos) << report;
        EXPECT_NE(report.find("\nend\n"), std::string::npos) << report;
        if (c.mSignal == SIGSEGV || c.mSignal == SIGILL) {
            // A fault's backtrace starts at the faulting instruction, not in the handler.
            const size_t first = report.find("  #0 ");
            const std::string frame0 = report.substr(first, report.find('\n', first) - first);
            EXPECT_NE(frame0.find(c.mpFunction), std::string::npos) << report;
        }
        if (c.mSignal == SIGSEGV) {
            EXPECT_NE(report.find("fault address: 0x0000000000000010\n"), std::string::npos) << report;
        } else if (c.mSignal != SIGILL) {  // raised by the child itself
            EXPECT_NE(report.find("sent by process: "), std::string::npos) << report;
        }
    }
}

TEST(CrashHandler, FullDumpLiftsTheCoreLimit) {
    TempFolder folder("crash");
    ASSERT_TRUE(folder.IsValid());
    const int status = CrashChild(folder.GetPath(), &CrashByAbort, true);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;  // not 41: the limit was lifted
    const std::vector<std::string> reports = Reports(folder.GetPath());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(ReadFile(folder.File(reports[0])).find("full dump: yes\n"), std::string::npos);

    const struct {
        const char* mpValue;
        bool mbFull;
    } values[] = {{"1", true}, {"10", true}, {"1abc", true}, {"0", false}, {"yes", false}, {"", false}, {nullptr, false}};
    for (const auto& v : values)
        EXPECT_EQ(CrashHandler::IsFullDumpRequested(v.mpValue), v.mbFull) << (v.mpValue ? v.mpValue : "(unset)");
}

TEST(CrashHandler, PruningKeepsTheThreeNewestDumps) {
    TempFolder folder("crash");
    ASSERT_TRUE(folder.IsValid());
    // Five dumps made one after the other (their modification times in the same order, for
    // file systems without creation times), a folder and another file that look alike.
    for (int i = 0; i < 5; ++i) {
        const std::string path = folder.File("dump" + std::to_string(i) + ".dmp");
        std::ofstream(path) << "dump " << i;
        const struct timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
        SleepMilliseconds(5);
    }
    ASSERT_EQ(mkdir(folder.File("folder.dmp").c_str(), 0755), 0);
    std::ofstream(folder.File("notes.txt")) << "keep";

    EXPECT_EQ(CrashReporter::PruneReports(folder.GetPath().c_str(), CrashHandler::kDumpsKept), 2);
    const std::vector<std::string> left = Reports(folder.GetPath());
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
              (std::set<std::string>{"dump2.dmp", "dump3.dmp", "dump4.dmp", "folder.dmp"}));
    struct stat info = {};
    EXPECT_EQ(stat(folder.File("notes.txt").c_str(), &info), 0);
    { // Fewer than three, or a missing folder: nothing happens.
        EXPECT_EQ(CrashReporter::PruneReports(folder.GetPath().c_str(), CrashHandler::kDumpsKept), 0);
        EXPECT_EQ(CrashReporter::PruneReports(folder.File("missing").c_str(), CrashHandler::kDumpsKept), 0); }
}

TEST(CrashHandler, ReportWrittenWithoutASignal) {
    TempFolder folder("crash");
    ASSERT_TRUE(folder.IsValid());
    ASSERT_TRUE(CrashReporter::Install(folder.GetPath().c_str(), "direct", false, nullptr));
    CrashReporter::Remove();
    char path[1024] = {};
    ASSERT_TRUE(CrashReporter::WriteReport(SIGSEGV, reinterpret_cast<const void*>(uintptr_t{0xABC}), path, sizeof(path)));
    const std::string report = ReadFile(path);
    EXPECT_NE(report.find("fault address: 0x0000000000000abc\n"), std::string::npos) << report;
    EXPECT_NE(report.find("build: direct\n"), std::string::npos) << report;
    EXPECT_FALSE(CrashReporter::IsInstalled());
}
