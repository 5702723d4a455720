/*
 * Serves file and folder requests by path, looking each path up afresh and keeping no state
 * between calls. Null and empty paths are refused before the system is asked. The folder test
 * follows links, so a link to a folder is treated as a folder when listing, creating, deleting
 * files or renaming. The conversion of a system status into file information is shared with
 * PlatformFolder.
 */
#include "os/files/PlatformFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool IsFolder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

bool PlatformListFolder(const char* path, PlatformFolderVisitor visit, void* user) {
    if (!path || !*path || !visit)
        return false;
    DIR* folder = opendir(path);
    if (!folder)
        return false;
    const size_t pathLength = std::strlen(path);
    char full[4096];
    while (const dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Only these two types cost an extra lookup; the others are settled by the listing itself.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Ask the file system when the listing does not say (or for links, what they reach).
            const bool slash = pathLength > 0 && path[pathLength - 1] == '/';
            const int written = std::snprintf(full, sizeof(full), "%s%s%s", path, slash ? "" : "/", entry->d_name);
            // A joined path that does not fit the buffer is not looked up in its cut form; the
            // entry is then reported as no folder.
            isFolder = written > 0 && static_cast<size_t>(written) < sizeof(full) && IsFolder(full);
        }
        // The name points into the directory entry, which a later readdir may overwrite, so a
        // visitor that keeps it must copy it.
        visit(entry->d_name, isFolder, user);
    }
    closedir(folder);
    return true;
}

bool PlatformCreateFolder(const char* path) {
    if (!path || !*path)
        return false;
    // The usual case, a folder that is there already: one look instead of a refused mkdir for
    // every parent.
    if (IsFolder(path))
        return true;
    char partial[4096];
    const size_t length = std::strlen(path);
    if (length >= sizeof(partial))
        return false;
    std::memcpy(partial, path, length + 1);
    // Each parent in turn, then the folder itself.
    for (size_t i = 1; i <= length; ++i) {
        // Cuts the path at each separator and at its end: "a/b" creates "a" at i = 1 and "a/b" at
        // i = 3. Starting at 1 skips the leading '/' of an absolute path, which would leave an
        // empty string.
        if (partial[i] != '/' && partial[i] != '\0')
            continue;
        const char saved = partial[i];
        partial[i] = '\0';
        // EEXIST passes for parents already there, but also when a plain file has the name; the
        // IsFolder test at the end settles that case.
        if (mkdir(partial, 0777) != 0 && errno != EEXIST) {
            return false;
        }
        partial[i] = saved;
    }
    return IsFolder(path);
}

bool PlatformDeleteFolder(const char* path) {
    return path && *path && rmdir(path) == 0;
}

bool PlatformDeleteFile(const char* path) {
    // IsFolder follows a link but unlink does not: a link to a folder is refused, while a link to
    // a file is itself removed and its target stays.
    return path && *path && !IsFolder(path) && unlink(path) == 0;
}

bool PlatformRenameFile(const char* from, const char* to) {
    return from && to && *from && *to && !IsFolder(from) && std::rename(from, to) == 0;
}

bool PlatformGetFileInfo(const char* path, PlatformFileInfo* pOutInfo) {
    struct stat status;
    if (!path || !*path || !pOutInfo || stat(path, &status) != 0)
        return false;
    PlatformFillFileInfo(status, pOutInfo);
    return true;
}

void PlatformFillFileInfo(const struct stat& status, PlatformFileInfo* pOutInfo) {
    pOutInfo->mSize = static_cast<uint64_t>(status.st_size);
    pOutInfo->mCreationTime = static_cast<int64_t>(status.st_ctime);
    pOutInfo->mLastWriteTime = static_cast<int64_t>(status.st_mtime);
    pOutInfo->mbFolder = S_ISDIR(status.st_mode);
    pOutInfo->mbWritable = (status.st_mode & S_IWUSR) != 0;
}

bool PlatformSetFileWritable(const char* path, bool writable) {
    struct stat status;
    if (!path || !*path || stat(path, &status) != 0)
        return false;
    // Drops the file-type bits, leaving the permission and set-id/sticky bits that chmod takes.
    mode_t mode = status.st_mode & 07777;
    // Taking write away clears it for owner, group and others, while giving it restores only the
    // owner's: 0664 becomes 0444, and then 0644.
    mode = writable ? (mode | S_IWUSR) : (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    return chmod(path, mode) == 0;
}
