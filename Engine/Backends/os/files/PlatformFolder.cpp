/*
 * Keeps one folder descriptor and resolves entry names against it, so the calls stay with the same
 * folder even if its path is renamed meanwhile. Entry operations first check the name and read the
 * entry's own status without following a link, then act on it by name. Opening replaces any folder
 * held before, and the calls fail while none is open.
 */
#include "os/files/PlatformFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// fstatat without following a final link; false for unusable names.
bool StatEntry(int folder, const char* name, struct stat* pOut) {
    // The name test comes first because fstatat would accept "a/b" or ".." and reach outside the
    // folder.
    return folder >= 0 && PlatformFolder::IsSingleComponent(name) &&
           ::fstatat(folder, name, pOut, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

PlatformFolder::~PlatformFolder() {
    Close();
}

bool PlatformFolder::IsSingleComponent(const char* name) {
    // "save.dat" passes, while "", ".", ".." and "a/b" do not. List also relies on this to leave
    // out "." and "..".
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strchr(name, '/') == nullptr;
}

bool PlatformFolder::Open(const char* path) {
    Close();
    if (!path || !*path)
        return false;
    int fd;
    do {
        // O_DIRECTORY makes the open itself fail when the path is no folder, so no separate type
        // check is needed.
        fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    mDescriptor = fd;
    return true;
}

void PlatformFolder::Close() {
    if (mDescriptor >= 0) {
        ::close(mDescriptor);
        mDescriptor = -1;
    }
}

bool PlatformFolder::List(PlatformFolderVisitor visit, void* user) const {
    if (mDescriptor < 0 || !visit)
        return false;
    // The listing reads through its own descriptor so that this one keeps no read position.
    const int listing = ::openat(mDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return false;
    // On success the stream owns the listing descriptor and closedir closes it; on failure it is
    // still open and must be closed here.
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return false;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsSingleComponent(entry->d_name))
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status;
            // An entry that can no longer be looked up, such as one deleted since it was listed,
            // is skipped without ending the listing.
            if (!StatEntry(mDescriptor, entry->d_name, &status))
                continue;
            // The status is that of the entry itself, so a link, socket or device stays DT_UNKNOWN
            // and is not visited.
            type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || type == DT_REG)
            visit(entry->d_name, type == DT_DIR, user);
    }
    ::closedir(folder);
    return true;
}

bool PlatformFolder::GetFileInfo(const char* name, PlatformFileInfo* pOutInfo) const {
    struct stat status;
    if (!pOutInfo || !StatEntry(mDescriptor, name, &status))
        return false;
    PlatformFillFileInfo(status, pOutInfo);
    return true;
}

bool PlatformFolder::SetFileWritable(const char* name, bool writable) const {
    struct stat status;
    // Links are turned away by the regular-file test, since fchmodat with flags 0 would change the
    // file a link points to.
    if (!StatEntry(mDescriptor, name, &status) || !S_ISREG(status.st_mode))
        return false;
    mode_t mode = status.st_mode & 07777;
    mode = writable ? (mode | S_IWUSR) : (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH));
    return ::fchmodat(mDescriptor, name, mode, 0) == 0;
}

bool PlatformFolder::DeleteFile(const char* name) const {
    struct stat status;
    // A link counts as a file here: the link itself is removed, not what it reaches.
    return StatEntry(mDescriptor, name, &status) && !S_ISDIR(status.st_mode) &&
           ::unlinkat(mDescriptor, name, 0) == 0;
}

bool PlatformFolder::RenameFile(const char* from, const char* to) const {
    struct stat status;
    // The target name is checked for form only; it need not exist.
    if (!StatEntry(mDescriptor, from, &status) || S_ISDIR(status.st_mode) || !IsSingleComponent(to))
        return false;
    // Opened only to have something to sync; fsync flushes the file's data whichever descriptor
    // wrote it, so read access is enough.
    const int file = ::openat(mDescriptor, from, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool synced = ::fsync(file) == 0;
    ::close(file);
    // When the sync fails the rename is not tried, so an existing file named by to keeps its old
    // contents.
    if (!synced || ::renameat(mDescriptor, from, mDescriptor, to) != 0)
        return false;
    ::fsync(mDescriptor);  // the new entry; a folder that cannot be synced still renamed
    return true;
}
