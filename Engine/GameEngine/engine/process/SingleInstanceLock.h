#pragma once
// One running instance per executable name: an exclusive lock on the file "<name>.lock" in
// $XDG_RUNTIME_DIR (the temporary folder when that is unset), held while the object lives.
// A second program of the same name finds the lock taken; a copy under another name runs.
#include <cstdint>

class SingleInstanceLock {
public:
    enum Result : int32_t {
        eAcquired = 0,
        eHeldElsewhere = 1,  // another instance of the same name runs
        eUnavailable = 2,    // no lock file could be made: start-up goes on without the check
    };

    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock of `executableName` (its file name, without folders).
    Result Acquire(const char* executableName);
    // Gives the lock back (the destructor does).
    void Release();

    // The folder that holds the lock files.
    static const char* GetLockFolder();

private:
    int mFile = -1;
};
