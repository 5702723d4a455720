#pragma once
// Element types and a stand-in meta layer for the container tests.
#include <cstdint>

#include "containers/ContainerInterface.h"
#include "core/base/Ptr.h"
#include "core/base/TypeDescriptionHook.h"

class PtrBase;

// An element that counts its live instances, so tests see every construction and destruction.
struct Counted {
    Counted() : mValue(0) { ++sLive; }
    Counted(int value) : mValue(value) { ++sLive; }
    Counted(const Counted& other) : mValue(other.mValue) { ++sLive; }
    Counted& operator=(const Counted& other) {
        mValue = other.mValue;
        return *this;
    }
    ~Counted() { --sLive; }
    bool operator<(const Counted& other) const { return mValue < other.mValue; }
    bool operator==(const Counted& other) const { return mValue == other.mValue; }

    int mValue;
    static inline int sLive = 0;
};

// A distinct stand-in description for each type; only its address is ever used.
template <typename T>
MetaClassDescription* FakeDescription() {
    static char sTag;
    return reinterpret_cast<MetaClassDescription*>(&sTag);
}

// Installs the stand-in description of T while it lives and empties the slot afterwards.
template <typename T>
class ScopedFakeDescription {
public:
    ScopedFakeDescription() { TypeDescriptionHook<T>::Install(&FakeDescription<T>); }
    ~ScopedFakeDescription() { TypeDescriptionHook<T>::Install(nullptr); }
    ScopedFakeDescription(const ScopedFakeDescription&) = delete;
    ScopedFakeDescription& operator=(const ScopedFakeDescription&) = delete;
};

// Counts the modification callbacks of one container.
class ModificationCounter {
public:
    explicit ModificationCounter(ContainerInterface& container);
    int GetCount() const { return mCount; }
    // The container and type description that the last call passed.
    ContainerInterface* GetLastContainer() const { return mpLastContainer; }
    MetaClassDescription* GetLastType() const { return mpLastType; }

private:
    int mCount = 0;
    ContainerInterface* mpLastContainer = nullptr;
    MetaClassDescription* mpLastType = nullptr;
    friend class CountingCallback;
};
