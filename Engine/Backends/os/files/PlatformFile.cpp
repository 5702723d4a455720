/*
 * Reads and writes a file at explicit offsets through one descriptor. Both ways of opening end in
 * the same routine, which closes any earlier file first and stores the new descriptor only after
 * its checks pass, so a failed open leaves the object closed. Transfers use pread and pwrite,
 * which leave the descriptor's position alone, and loop because the system may move fewer bytes
 * than asked.
 */
#include "os/files/PlatformFile.h"

#include "os/files/PlatformFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

PlatformFile::~PlatformFile() {
    Close();
}

bool PlatformFile::Open(const char* path, uint32_t access, int32_t creation) {
    return OpenRelative(AT_FDCWD, path, access, creation, 0);
}

bool PlatformFile::OpenIn(const PlatformFolder& folder, const char* name, uint32_t access, int32_t creation) {
    if (!folder.IsOpen() || !PlatformFolder::IsSingleComponent(name)) {
        // OpenRelative is not reached on this path, so the earlier file is closed here to keep the
        // rule that a failed open leaves nothing open.
        Close();
        return false;
    }
    return OpenRelative(folder.GetDescriptor(), name, access, creation, O_NOFOLLOW);
}

bool PlatformFile::OpenRelative(int folder, const char* path, uint32_t access, int32_t creation, int extraFlags) {
    Close();
    if (!path || !*path)
        return false;
    int flags = 0;
    const bool read = (access & ePlatformFile_Read) != 0;
    const bool write = (access & ePlatformFile_Write) != 0;
    if (read && write)
        flags = O_RDWR;
    else if (read)
        flags = O_RDONLY;
    else if (write)
        flags = O_WRONLY;
    else
        return false;
    switch (creation) {
    case ePlatformFile_CreateAlways:
        // With read access alone the mode is widened after the switch: Read with CreateAlways ends
        // as O_RDWR | O_CREAT | O_TRUNC.
        flags |= O_CREAT | O_TRUNC;
        break;
    case ePlatformFile_OpenAlways:
        flags |= O_CREAT;
        break;
    case ePlatformFile_OpenExisting:
        break;
    default:
        return false;
    }
    // Emptying a file needs write access on this system.
    if ((flags & O_TRUNC) && !write)
        flags = (flags & ~O_ACCMODE) | O_RDWR;
    int fd;
    // A signal can interrupt the open before it completes; that is retried, not reported as a
    // failure.
    do {
        fd = ::openat(folder, path, flags | extraFlags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat info;
    // A read-only open of a folder succeeds, so folders are turned away here. Asking the
    // descriptor rather than the path checks the very file that was opened.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    // Resources are read in pieces at scattered offsets: no read-ahead (a hint only).
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    mDescriptor = fd;
    return true;
}

void PlatformFile::Close() {
    if (mDescriptor >= 0) {
        ::close(mDescriptor);
        // The -1 marks the object closed, so the destructor does not close the same number again
        // after an explicit Close.
        mDescriptor = -1;
    }
}

bool PlatformFile::ReadAt(uint64_t offset, void* buffer, uint64_t size, uint64_t* pOutDone) const {
    uint64_t done = 0;
    // A null buffer is accepted only with size 0; the loop then does not run and the call succeeds
    // with 0 bytes done.
    bool ok = mDescriptor >= 0 && (buffer || size == 0);
    while (ok && done < size) {
        // A short read goes on where it stopped: for 100 bytes at offset 50, a first read of 60 is
        // followed by a request for 40 at offset 110.
        const ssize_t n = ::pread(mDescriptor, static_cast<char*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            // An interrupted call keeps ok true and repeats the same range; another error ends the
            // loop with done still holding the bytes read so far.
            ok = errno == EINTR;
            continue;
        }
        if (n == 0)
            break;  // end of file
        done += static_cast<uint64_t>(n);
    }
    if (pOutDone)
        *pOutDone = done;
    return ok;
}

// The same loop as ReadAt, except that moving 0 bytes counts as failure. True means the system
// accepted all the bytes, not that they are on the device; Sync waits for that.
bool PlatformFile::WriteAt(uint64_t offset, const void* buffer, uint64_t size, uint64_t* pOutDone) const {
    uint64_t done = 0;
    bool ok = mDescriptor >= 0 && (buffer || size == 0);
    while (ok && done < size) {
        const ssize_t n = ::pwrite(mDescriptor, static_cast<const char*>(buffer) + done, size - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            ok = errno == EINTR;
            continue;
        }
        if (n == 0) {
            ok = false;  // nothing moved and no error: the device takes no more
            break;
        }
        done += static_cast<uint64_t>(n);
    }
    if (pOutDone)
        *pOutDone = done;
    return ok;
}

bool PlatformFile::GetSize(uint64_t* pOutSize) const {
    struct stat info;
    if (mDescriptor < 0 || !pOutSize || ::fstat(mDescriptor, &info) != 0)
        return false;
    *pOutSize = static_cast<uint64_t>(info.st_size);
    return true;
}

bool PlatformFile::SetSize(uint64_t size) const {
    return mDescriptor >= 0 && ::ftruncate(mDescriptor, static_cast<off_t>(size)) == 0;
}

bool PlatformFile::Sync() const {
    return mDescriptor >= 0 && fsync(mDescriptor) == 0;
}

bool PlatformFile::StartWriteBack(uint64_t offset, uint64_t size) const {
    return mDescriptor >= 0 && ::sync_file_range(mDescriptor, static_cast<off_t>(offset), static_cast<off_t>(size),
                                                 SYNC_FILE_RANGE_WRITE) == 0;
}
