/*
 * Builds a path from the environment and the caller's name, opens that file and takes a
 * non-blocking flock on it; mFile then stands for ownership. The file stays on disk after release:
 * the kernel's lock, not the file's existence, marks a running instance, so a crash leaves nothing
 * to clear.
 */
#include "engine/process/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

const char* SingleInstanceLock::GetLockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/')
        return runtime;
    if (const char* temp = std::getenv("TMPDIR"); temp != nullptr && temp[0] == '/')
        return temp;
    return "/tmp";
}

SingleInstanceLock::Result SingleInstanceLock::Acquire(const char* executableName) {
    // Any earlier lock goes first, so a failed call leaves the object holding none.
    Release();
    if (executableName == nullptr || executableName[0] == '\0' || std::string(executableName).find('/') != std::string::npos)
        return eUnavailable;
    const std::string path = std::string(GetLockFolder()) + "/" + executableName + ".lock";
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return eUnavailable;
    if (flock(file, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may overwrite errno.
        const bool held = errno == EWOULDBLOCK;
        close(file);
        return held ? eHeldElsewhere : eUnavailable;
    }
    mFile = file;
    return eAcquired;
}

void SingleInstanceLock::Release() {
    if (mFile < 0)
        return;
    flock(mFile, LOCK_UN);
    close(mFile);
    mFile = -1;
}
