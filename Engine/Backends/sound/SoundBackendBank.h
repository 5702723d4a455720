#pragma once
// Event banks of the back end: the events and snapshots a bank describes. Bank files are read
// through the file bridge; data that is not an event bank of this engine (above all the banks
// of other platforms' sound engines, which only their own library reads) is refused with one
// console line, never a crash. A bank's reader, or a test, fills a bank made by the system.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundBackendEventDescription.h"
#include "sound/SoundBackendTypes.h"

class SoundBackendSystem;

class SoundBackendBank {
public:
    // Reads the head of the bank named `name` and answers eSoundBackend_Ok for a bank this
    // engine reads; eSoundBackend_FileNotFound, eSoundBackend_Unsupported (another engine's
    // bank) or eSoundBackend_Format (anything else) otherwise, each with its line.
    static SoundBackendResult Load(SoundBackendSystem& system, const char* name, SoundBackendBank** pOutBank);
    // Answers what the head of a bank (at least its first 12 bytes, fewer when the data is
    // shorter) says about it, without a line.
    static SoundBackendResult Classify(const uint8_t* head, uint64_t size);

    const std::string& GetName() const { return mName; }
    // A new event (or snapshot) description of this bank.
    SoundBackendEventDescription* AddEvent(const char* path, const SoundBackendGuid& guid);
    const SoundBackendEventDescription* FindEvent(const char* path) const;
    const SoundBackendEventDescription* FindEvent(const SoundBackendGuid& guid) const;
    size_t GetEventCount() const { return mEvents.size(); }
    const SoundBackendEventDescription* GetEvent(size_t index) const { return mEvents[index].get(); }

private:
    friend class SoundBackendSystem;
    explicit SoundBackendBank(const char* name) : mName(name != nullptr ? name : "") {}

    std::string mName;
    std::vector<std::unique_ptr<SoundBackendEventDescription>> mEvents;
};
