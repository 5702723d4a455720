#include "folders/AtomicFileWrite.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

bool Fail(std::string* pOutError, const char* step, const std::string& path, int error) {
    if (pOutError != nullptr)
        *pOutError = std::string(step) + " '" + path + "': " + std::strerror(error);
    return false;
}

bool WriteAll(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

// The folder's entry of the renamed file reaches the disk only with the folder itself.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    SyncFolderToDisk(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

// The name mkostemp gives a temporary file of `base`: `base`, '.', six letters or digits.
bool IsTemporaryNameOf(const std::string& name, const std::string& base) {
    constexpr size_t kSuffix = 6;
    if (name.size() != base.size() + 1 + kSuffix || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
        return false;
    for (size_t i = base.size() + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool SyncDescriptorOf(const std::string& path, int flags) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, unsigned mode,
                         std::string* pOutError) {
    if (path.empty() || (data == nullptr && size > 0))
        return Fail(pOutError, "cannot write", path, EINVAL);
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return Fail(pOutError, "cannot create a temporary file for", path, errno);
    const std::string temporary(name.data());
    bool ok = fchmod(descriptor, mode) == 0;
    int error = ok ? 0 : errno;
    const char* step = "cannot set the permissions of";
    if (ok && !(ok = WriteAll(descriptor, static_cast<const char*>(data), size))) {
        error = errno;
        step = "cannot write";
    }
    if (ok && !(ok = fsync(descriptor) == 0)) {
        error = errno;
        step = "cannot flush";
    }
    if (close(descriptor) != 0 && ok) {
        error = errno;
        step = "cannot close";
        ok = false;
    }
    if (ok && !(ok = std::rename(temporary.c_str(), path.c_str()) == 0)) {
        error = errno;
        step = "cannot rename the new file over";
    }
    if (!ok) {
        unlink(temporary.c_str());
        return Fail(pOutError, step, path, error);
    }
    SyncFolderOf(path);
    return true;
}

bool SyncFileToDisk(const std::string& path) {
    return SyncDescriptorOf(path, 0);
}

bool SyncFolderToDisk(const std::string& path) {
    return SyncDescriptorOf(path, O_DIRECTORY);
}

int RemoveStaleTemporaries(const std::string& path, int minAgeSeconds) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        if (!IsTemporaryNameOf(entry->d_name, base))
            continue;
        struct stat info {};
        // Never follow a link: only our own regular files go.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || now - info.st_mtime < minAgeSeconds)
            continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
