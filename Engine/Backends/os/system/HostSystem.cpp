/*
 * Answers questions about the host and the user's session from libc, the environment and /proc,
 * with failure reported as an empty string or false. Opening a page is the one job that keeps
 * state: OpenWebPage checks the address and hands it to OpenWithDesktopOpener, which spawns the
 * opener and records its pid, and ReapWebPageOpeners drops that pid once the child has ended. The
 * pid list has no lock, so opening and reaping must stay on one thread.
 */
#include "os/system/HostSystem.h"

#include <netdb.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Openers started and not yet collected.
std::vector<pid_t>& Openers() {
    static std::vector<pid_t> sOpeners;
    return sOpeners;
}

}  // namespace

std::string GetHostMachineName() {
    // One byte more than gethostname is told of, so a name that fills the buffer still ends in a
    // null.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return std::string(name);
}

std::string GetUserLanguageCode() {
    const char* value = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            break;
        value = nullptr;
    }
    if (value == nullptr)
        return std::string();
    std::string code;
    // "de_AT@euro" gives "de"; "C.UTF-8" becomes "c", which the test below turns into no language.
    for (const char* c = value; *c != '\0' && *c != '_' && *c != '.' && *c != '@'; ++c)
        code += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
    if (code == "c" || code == "posix")
        return std::string();
    return code;
}

bool IsProcessTraced() {
    FILE* file = std::fopen("/proc/self/status", "re");
    if (file == nullptr)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            // strtol skips the tab after the 10-character label; 0 means no tracer.
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return tracer != 0;
}

bool CanResolveHost(const char* hostName) {
    if (hostName == nullptr || hostName[0] == '\0')
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(hostName, nullptr, &hints, &result) != 0)
        return false;
    freeaddrinfo(result);
    return true;
}

bool IsWebAddress(const std::string& url) {
    if (url.size() > kMaxWebAddressLength)
        return false;
    size_t hostStart = 0;
    if (strncasecmp(url.c_str(), "http://", 7) == 0)
        hostStart = 7;
    else if (strncasecmp(url.c_str(), "https://", 8) == 0)
        hostStart = 8;
    else
        return false;
    if (hostStart >= url.size() || url[hostStart] == '/')
        return false;
    for (const char c : url) {
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

bool OpenWebPage(const std::string& url) {
    return IsWebAddress(url) && OpenWithDesktopOpener(url);
}

bool OpenWithDesktopOpener(const std::string& target) {
    if (target.empty() || target[0] == '-')
        return false;
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    // Collecting earlier openers at each start keeps the list from growing with ended ones.
    ReapWebPageOpeners();
    Openers().push_back(child);
    return true;
}

int ReapWebPageOpeners() {
    std::vector<pid_t>& openers = Openers();
    for (size_t i = 0; i < openers.size();) {
        int status = 0;
        const pid_t done = waitpid(openers[i], &status, WNOHANG);
        // 0 means still running; the pid or an error such as ECHILD means nothing is left to wait
        // for, so the entry goes.
        if (done == 0) {
            ++i;
            continue;
        }
        // The last pid fills the gap and `i` stays put, so that pid is checked next.
        openers[i] = openers.back();
        openers.pop_back();
    }
    return int(openers.size());
}
