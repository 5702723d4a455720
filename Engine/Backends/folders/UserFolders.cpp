/*
 * Finds the user's base folders from environment variables, with the home folder as the fallback,
 * and makes and checks paths below them. The XDG getters each hand a variable and a default to
 * GetBaseFolder, which asks GetHomeFolder only when the variable gives no absolute path. Nothing
 * is cached, so a changed environment shows at the next call, and a failed lookup leaves *pOut
 * untouched.
 */
#include "folders/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// `text` with a '/' at its end.
std::string WithSlash(std::string text) {
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

// The variable's value when it is an absolute path.
bool ReadAbsoluteVariable(const char* name, std::string* pOut) {
    const char* value = std::getenv(name);
    // An empty value has its terminator at value[0], so this test turns away empty and relative
    // values alike.
    if (value == nullptr || value[0] != '/')
        return false;
    *pOut = WithSlash(value);
    return true;
}

// The variable, else `fallback` below the home folder.
bool GetBaseFolder(const char* variable, const char* fallback, std::string* pOut) {
    if (pOut == nullptr)
        return false;
    if (ReadAbsoluteVariable(variable, pOut))
        return true;
    // The home path comes back ending in '/', so fallbacks carry no leading slash: "/home/u/" and
    // ".config" give "/home/u/.config/".
    std::string home;
    if (!GetHomeFolder(&home))
        return false;
    *pOut = WithSlash(home + fallback);
    return true;
}

}  // namespace

bool GetHomeFolder(std::string* pOut) {
    if (pOut == nullptr)
        return false;
    if (ReadAbsoluteVariable("HOME", pOut))
        return true;
    // sysconf gives -1 when the system names no size; 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A zero return with a null `found` means the user has no entry. pw_dir points into `buffer`,
    // so it is copied before the buffer goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return false;
    *pOut = WithSlash(found->pw_dir);
    return true;
}

bool GetUserDataHome(std::string* pOut) {
    return GetBaseFolder("XDG_DATA_HOME", ".local/share", pOut);
}

bool GetUserConfigHome(std::string* pOut) {
    return GetBaseFolder("XDG_CONFIG_HOME", ".config", pOut);
}

bool GetUserCacheHome(std::string* pOut) {
    return GetBaseFolder("XDG_CACHE_HOME", ".cache", pOut);
}

bool GetUserDocumentsFolder(std::string* pOut) {
    return GetBaseFolder("XDG_DOCUMENTS_DIR", "Documents", pOut);
}

bool CreatePrivateFolder(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return false;
    struct stat status{};
    // A folder that is there already (every start's case): one look instead of a refused mkdir
    // for every parent.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        return true;
    // Makes each prefix in turn, parents first: "/a/b/" gives "/a", then "/a/b". Starting at 1
    // skips the root, and without a trailing slash the last find gives npos, so substr takes the
    // whole path.
    for (size_t end = path.find('/', 1); ; end = path.find('/', end + 1)) {
        const std::string partial = path.substr(0, end);
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (end == std::string::npos || end + 1 >= path.size())
            break;
    }
    // EEXIST above also covers a plain file of that name; this look tells it from a folder.
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsSinglePathComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and
        // count as control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}
