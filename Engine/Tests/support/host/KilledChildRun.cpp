/*
 * Reruns this executable with a test filter and reports whether the file size limit killed it;
 * also supplies that limit and the bulk text for reaching it.
 */
#include "support/host/KilledChildRun.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

extern char** environ;

bool RunChildTestStoppedByFileLimit(const char* testFilter, const char* variable, const std::string& value) {
    // Everything the child needs is made before the fork: after it, only exec.
    const std::string filter = std::string("--gtest_filter=") + testFilter;
    const std::string setting = std::string(variable) + "=" + value;
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
        envp.push_back(*entry);
    envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>("child"), const_cast<char*>(filter.c_str()), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execve("/proc/self/exe", argv, envp.data());
        // Reached only when exec fails; a normal exit is not WIFSIGNALED, so the caller gets
        // false.
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

void LimitChildFileSize(unsigned seconds) {
    // Death by SIGALRM makes the parent answer false.
    alarm(seconds);
    struct rlimit limit = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
}

std::string IncompressibleText(size_t size) {
    std::string text(size, ' ');
    uint32_t state = 12345;
    for (char& c : text) {
        // The low bits of this generator repeat quickly, so the letter comes from the upper half:
        // first 54236, a multiple of 26, giving 'a'.
        state = state * 1103515245u + 12345u;
        c = char('a' + (state >> 16) % 26);
    }
    return text;
}
