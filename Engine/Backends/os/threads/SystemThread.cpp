/*
 * Runs a caller's function on a pthread that first blocks on one event and sets another once the
 * function has returned. CreateSuspended starts the thread in Start, Release sets the first event,
 * and WaitFor watches the second, while Join waits for the pthread itself. The flags are plain
 * fields without a lock, so the owner's calls must not overlap.
 */
#include "os/threads/SystemThread.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {
thread_local uint32_t tCurrentId = 0;
}

SystemThread::~SystemThread() {
    if (!mbCreated)
        return;
    if (!mbReleased) {
        // Set before Release, because Start reads the flag as soon as its wait ends; in the other
        // order the body could still run.
        mbAbandoned = true;
        Release();
    }
    Join();
}

size_t SystemThread::EffectiveStackSize(size_t requested) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t page = pageSize > 0 ? size_t(pageSize) : size_t(4096);
    size_t size = requested < kMinimumStackSize ? kMinimumStackSize : requested;
    // With 4096-byte pages, a request of 1048577 bytes becomes 1052672, which is 257 pages. The
    // test comes first because the addition below would wrap.
    if (size > SIZE_MAX - (page - 1))
        return 0;
    return (size + page - 1) / page * page;
}

void SystemThread::MakeSystemName(const char* name, char (&pOut)[kMaxNameLength + 1]) {
    size_t length = name ? std::strlen(name) : 0;
    if (length > kMaxNameLength) {
        // name[length] is the first byte dropped. With 14 ASCII letters and then a two-byte
        // character, byte 15 is a continuation byte, so the cut moves back to 14 and the whole
        // character goes.
        length = kMaxNameLength;
        // Step back over continuation bytes so the cut falls between characters.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    if (length > 0)
        std::memcpy(pOut, name, length);
    pOut[length] = '\0';
}

bool SystemThread::CreateSuspended(SystemThreadEntry entry, void* argument, size_t stackSize, const char* name) {
    if (mbCreated || entry == nullptr)
        return false;
    const size_t effective = EffectiveStackSize(stackSize);
    if (effective == 0)
        return false;
    // These fields are filled before pthread_create, since the new thread reads its name at once.
    mEntry = entry;
    mpArgument = argument;
    mSystemName[0] = '\0';
    if (name != nullptr && name[0] != '\0')
        MakeSystemName(name, mSystemName);

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    bool created = pthread_attr_setstacksize(&attributes, effective) == 0 &&
                   pthread_create(&mThread, &attributes, &SystemThread::Start, this) == 0;
    pthread_attr_destroy(&attributes);
    if (!created)
        return false;

    mbCreated = true;
    mStackSize = effective;
    return true;
}

void SystemThread::Release() {
    if (!mbCreated || mbReleased)
        return;
    mbReleased = true;
    mStarted.Set();
}

bool SystemThread::Join() {
    if (!mbCreated || !mbReleased)
        return false;
    if (!mbJoined) {
        // Start still touches the object when it sets mFinished, so only the end of the pthread,
        // not that event, allows destruction.
        pthread_join(mThread, nullptr);
        mbJoined = true;
    }
    return true;
}

bool SystemThread::WaitFor(uint32_t milliseconds) {
    if (!mbCreated || !mbReleased)
        return false;
    return mFinished.WaitFor(milliseconds);
}

void* SystemThread::Start(void* self) {
    SystemThread& thread = *static_cast<SystemThread*>(self);
    if (thread.mSystemName[0] != '\0')
        pthread_setname_np(pthread_self(), thread.mSystemName);  // a courtesy; failure changes nothing
    thread.mStarted.Wait();
    if (!thread.mbAbandoned)
        thread.mEntry(thread.mpArgument);
    thread.mFinished.Set();
    return nullptr;
}

uint32_t SystemThread::GetCurrentId() {
    if (tCurrentId == 0)
        tCurrentId = static_cast<uint32_t>(gettid());
    return tCurrentId;
}

void SystemThread::SetCurrentName(const char* name) {
    char systemName[kMaxNameLength + 1];
    MakeSystemName(name, systemName);
    pthread_setname_np(pthread_self(), systemName);
}

bool SystemThread::GetCurrentName(char* pOut, size_t capacity) {
    if (pOut == nullptr || capacity == 0)
        return false;
    // pthread_getname_np refuses buffers under 16 bytes.
    if (capacity > kMaxNameLength && pthread_getname_np(pthread_self(), pOut, capacity) == 0)
        return true;
    pOut[0] = '\0';
    return false;
}

size_t SystemThread::GetCurrentStackSize() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return 0;
    size_t size = 0;
    if (pthread_attr_getstacksize(&attributes, &size) != 0)
        size = 0;
    pthread_attr_destroy(&attributes);
    return size;
}
