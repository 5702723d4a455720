/*
 * Tests the per-name instance lock inside a folder of its own, so that locks held in the usual
 * runtime folder do not affect the result. Each test first creates a RuntimeFolder, which
 * redirects the variable that names the lock folder and puts it back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/process/SingleInstanceLock.h"
#include "support/host/TempFolder.h"

namespace {

// Points $XDG_RUNTIME_DIR at a fresh folder for the test.
class RuntimeFolder {
public:
    RuntimeFolder() : mFolder("runtime") {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        mbHadOld = old != nullptr;
        // Copied before setenv runs, which may invalidate the pointer that getenv returned.
        if (mbHadOld)
            mOld = old;
        setenv("XDG_RUNTIME_DIR", mFolder.GetPath().c_str(), 1);
    }
    ~RuntimeFolder() {
        // Unset and empty are different states, so a variable that was missing is removed again.
        if (mbHadOld)
            setenv("XDG_RUNTIME_DIR", mOld.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    const TempFolder& Get() const { return mFolder; }

private:
    TempFolder mFolder;
    std::string mOld;
    bool mbHadOld = false;
};

}  // namespace

TEST(SingleInstanceLock, SecondInstanceOfTheSameNameIsRefused) {
    RuntimeFolder runtime;
    EXPECT_EQ(std::string(SingleInstanceLock::GetLockFolder()), runtime.Get().GetPath());
    SingleInstanceLock first;
    ASSERT_EQ(first.Acquire("Playhost"), SingleInstanceLock::eAcquired);
    // Both objects live in one process, so the lock has to conflict there too.
    SingleInstanceLock second;
    EXPECT_EQ(second.Acquire("Playhost"), SingleInstanceLock::eHeldElsewhere);
    { // A copy under another name runs.
        SingleInstanceLock other;
        EXPECT_EQ(other.Acquire("PlayhostCopy"), SingleInstanceLock::eAcquired); }
    first.Release();
    EXPECT_EQ(second.Acquire("Playhost"), SingleInstanceLock::eAcquired);
}

TEST(SingleInstanceLock, NamesThatAreNoFileNamesSkipTheCheck) {
    RuntimeFolder runtime;
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(""), SingleInstanceLock::eUnavailable);
    EXPECT_EQ(lock.Acquire("../escape"), SingleInstanceLock::eUnavailable);
    EXPECT_EQ(lock.Acquire(nullptr), SingleInstanceLock::eUnavailable);
}

TEST(SingleInstanceLock, FallsBackToTheTemporaryFolder) {
    RuntimeFolder runtime;
    // A relative path is passed over. TMPDIR must also begin with a slash to count; otherwise /tmp
    // is expected.
    setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    const char* temp = std::getenv("TMPDIR");
    EXPECT_EQ(std::string(SingleInstanceLock::GetLockFolder()),
              temp != nullptr && temp[0] == '/' ? std::string(temp) : std::string("/tmp"));
}
