#include "crash/CrashReporter.h"

#define UNW_LOCAL_ONLY
#include <dirent.h>
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof(kSignals) / sizeof(kSignals[0]));
constexpr size_t kAltStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

char sFolder[1024] = ".";
char sBuildVersion[256] = "";
bool sbFullDump = false;
bool sbInstalled = false;
CrashReporter::ReportCallback spCallback = nullptr;
struct sigaction sPrevious[kSignalCount];
void* spAltStack = nullptr;
volatile sig_atomic_t sInHandler = 0;

// ---- Async-signal-safe text -----------------------------------------------------------------

// A fixed buffer filled with plain copies; never allocates.
struct Text {
    char mBytes[512];
    size_t mSize = 0;

    void Add(const char* text) {
        while (text != nullptr && *text != '\0' && mSize + 1 < sizeof(mBytes))
            mBytes[mSize++] = *text++;
        mBytes[mSize] = '\0';
    }
    void AddUnsigned(uint64_t value) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && mSize + 1 < sizeof(mBytes))
            mBytes[mSize++] = digits[--count];
        mBytes[mSize] = '\0';
    }
    void AddSigned(int64_t value) {
        if (value < 0) {
            Add("-");
            AddUnsigned(static_cast<uint64_t>(-(value + 1)) + 1);
        } else {
            AddUnsigned(static_cast<uint64_t>(value));
        }
    }
    void AddHex(uint64_t value, int width) {
        Add("0x");
        static const char kDigits[] = "0123456789abcdef";
        char digits[16];
        int count = 0;
        do {
            digits[count++] = kDigits[value & 15];
            value >>= 4;
        } while (value != 0);
        while (count < width && count < 16)
            digits[count++] = '0';
        while (count > 0 && mSize + 1 < sizeof(mBytes))
            mBytes[mSize++] = digits[--count];
        mBytes[mSize] = '\0';
    }
};

bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool WriteText(int fd, const Text& text) {
    return WriteAll(fd, text.mBytes, text.mSize);
}

const char* SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// "<folder>/crash-<seconds>-<nanoseconds>-<pid>.dmp"
void ReportPath(Text* pOut) {
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    pOut->Add(sFolder);
    pOut->Add("/crash-");
    pOut->AddUnsigned(static_cast<uint64_t>(now.tv_sec));
    pOut->Add("-");
    pOut->AddUnsigned(static_cast<uint64_t>(now.tv_nsec));
    pOut->Add("-");
    pOut->AddUnsigned(static_cast<uint64_t>(getpid()));
    pOut->Add(".dmp");
}

// The crashing thread's frames: address, then the function and offset where known. With the
// signal's context the walk starts at the interrupted instruction: it never steps through the
// handler's own frames and the signal trampoline, where libunwind falls back to guessing frames
// and probes stack memory (bytes nobody wrote) through write() to see whether it can be read.
bool WriteBacktrace(int fd, const void* signalContext) {
    unw_context_t context;
    unw_cursor_t cursor;
    int started = -1;
#if defined(__x86_64__) || defined(__aarch64__)
    // libunwind's context is the system's ucontext_t on these machines.
    static_assert(sizeof(unw_context_t) == sizeof(ucontext_t));
    if (signalContext != nullptr) {
        std::memcpy(static_cast<void*>(&context), signalContext, sizeof(ucontext_t));
        started = unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME);
    }
#endif
    if (started != 0 && (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0))
        return WriteAll(fd, "  (no backtrace)\n", 17);
    bool ok = true;
    for (int frame = 0; frame < kMaxFrames; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        Text line;
        line.Add("  #");
        line.AddUnsigned(static_cast<uint64_t>(frame));
        line.Add(" ");
        line.AddHex(ip, 16);
        char name[256];
        unw_word_t offset = 0;
        if (unw_get_proc_name(&cursor, name, sizeof(name), &offset) == 0) {
            line.Add(" ");
            line.Add(name);
            line.Add("+");
            line.AddHex(offset, 1);
        }
        line.Add("\n");
        ok = WriteText(fd, line) && ok;
        if (unw_step(&cursor) <= 0)
            break;
    }
    return ok;
}

// `sender` is the process that sent the signal (abort, kill), or 0 for a fault.
// `signalContext` is the handler's ucontext_t, or null outside a handler.
bool WriteReportFile(const char* path, int signalNumber, int code, const void* faultAddress, pid_t sender,
                     const void* signalContext) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    Text head;
    head.Add("Playhost crash report\nsignal: ");
    head.AddUnsigned(static_cast<uint64_t>(signalNumber));
    head.Add(" (");
    head.Add(SignalName(signalNumber));
    head.Add(")\ncode: ");
    head.AddSigned(code);
    if (sender != 0) {
        head.Add("\nsent by process: ");
        head.AddUnsigned(static_cast<uint64_t>(sender));
    } else {
        head.Add("\nfault address: ");
        head.AddHex(reinterpret_cast<uintptr_t>(faultAddress), 16);
    }
    head.Add("\nbuild: ");
    head.Add(sBuildVersion);
    head.Add("\nprocess: ");
    head.AddUnsigned(static_cast<uint64_t>(getpid()));
    head.Add("\nfull dump: ");
    head.Add(sbFullDump ? "yes" : "no");
    head.Add("\nbacktrace:\n");
    bool ok = WriteText(fd, head);
    ok = WriteBacktrace(fd, signalContext) && ok;
    ok = WriteAll(fd, "end\n", 4) && ok;
    ok = close(fd) == 0 && ok;
    return ok;
}

int SignalIndex(int signalNumber) {
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signalNumber)
            return i;
    return -1;
}

void OnCrashSignal(int signalNumber, siginfo_t* info, void* signalContext) {
    const int index = SignalIndex(signalNumber);
    // A crash inside the report itself goes straight on.
    if (sInHandler == 0) {
        sInHandler = 1;
        Text path;
        ReportPath(&path);
        const bool sent = info == nullptr || info->si_code <= 0;
        const bool written = WriteReportFile(path.mBytes, signalNumber, info != nullptr ? info->si_code : 0,
                                             sent ? nullptr : info->si_addr,
                                             sent ? (info != nullptr ? info->si_pid : getpid()) : 0, signalContext);
        if (spCallback != nullptr)
            spCallback(path.mBytes, signalNumber, written);
    }
    // Hand the signal to whoever had it before (the default action when nobody did).
    if (index >= 0)
        sigaction(signalNumber, &sPrevious[index], nullptr);
    else
        signal(signalNumber, SIG_DFL);
    // A fault raised by the processor repeats when the handler returns; a signal sent by a
    // process (abort, raise, kill) must be sent again.
    if (info == nullptr || info->si_code <= 0)
        raise(signalNumber);
}

// The alternate stack of the installing thread, unless one is there already (a sanitizer's).
void EnsureAltStack() {
    stack_t current = {};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return;
    if (spAltStack == nullptr) {
        void* block = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            return;
        spAltStack = block;
    }
    stack_t stack = {};
    stack.ss_sp = spAltStack;
    stack.ss_size = kAltStackSize;
    sigaltstack(&stack, nullptr);
}

void CopyCut(char* destination, size_t size, const char* source) {
    std::strncpy(destination, source != nullptr ? source : "", size - 1);
    destination[size - 1] = '\0';
}

struct ReportFile {
    std::string mPath;
    int64_t mCreated;  // nanoseconds
};

int64_t CreationTime(int dirFd, const char* name, bool* pIsFile) {
    struct statx info = {};
    if (statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME | STATX_MTIME, &info) != 0) {
        *pIsFile = false;
        return 0;
    }
    *pIsFile = S_ISREG(info.stx_mode) || S_ISLNK(info.stx_mode);
    const struct statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
    return static_cast<int64_t>(stamp.tv_sec) * 1000000000 + stamp.tv_nsec;
}

bool HasDumpExtension(const char* name) {
    const size_t length = std::strlen(name);
    return length >= 4 && strcasecmp(name + length - 4, ".dmp") == 0;
}

}  // namespace

namespace CrashReporter {

bool Install(const char* folder, const char* buildVersion, bool fullDump, ReportCallback callback) {
    CopyCut(sFolder, sizeof(sFolder), folder != nullptr && folder[0] != '\0' ? folder : ".");
    CopyCut(sBuildVersion, sizeof(sBuildVersion), buildVersion);
    sbFullDump = fullDump;
    spCallback = callback;
    if (fullDump) {
        struct rlimit limit = {};
        if (getrlimit(RLIMIT_CORE, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            setrlimit(RLIMIT_CORE, &limit);
        }
    }
    EnsureAltStack();
    if (sbInstalled)
        return true;
    struct sigaction action = {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int i = 0; i < kSignalCount; ++i)
        ok = sigaction(kSignals[i], &action, &sPrevious[i]) == 0 && ok;
    sbInstalled = true;
    sInHandler = 0;
    return ok;
}

void Remove() {
    if (!sbInstalled)
        return;
    for (int i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &sPrevious[i], nullptr);
    sbInstalled = false;
    spCallback = nullptr;
}

bool IsInstalled() {
    return sbInstalled;
}

bool WriteReport(int signalNumber, const void* faultAddress, char* pOutPath, size_t pathSize) {
    Text path;
    ReportPath(&path);
    if (pOutPath != nullptr && pathSize > 0)
        CopyCut(pOutPath, pathSize, path.mBytes);
    return WriteReportFile(path.mBytes, signalNumber, 1, faultAddress, 0, nullptr);
}

int32_t PruneReports(const char* folder, int32_t keep) {
    DIR* dir = opendir(folder != nullptr && folder[0] != '\0' ? folder : ".");
    if (dir == nullptr)
        return 0;
    std::vector<ReportFile> reports;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (!HasDumpExtension(entry->d_name))
            continue;
        bool isFile = false;
        const int64_t created = CreationTime(dirFd, entry->d_name, &isFile);
        if (isFile)
            reports.push_back(ReportFile{entry->d_name, created});
    }
    // Newest first; equal times keep their listing order.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const ReportFile& a, const ReportFile& b) { return a.mCreated > b.mCreated; });
    int32_t deleted = 0;
    for (size_t i = keep > 0 ? static_cast<size_t>(keep) : 0; i < reports.size(); ++i)
        deleted += unlinkat(dirFd, reports[i].mPath.c_str(), 0) == 0 ? 1 : 0;
    closedir(dir);
    return deleted;
}

}  // namespace CrashReporter

#undef UNW_LOCAL_ONLY
