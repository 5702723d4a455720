#pragma once
// Event banks of the back end: the events, snapshots and buses a bank describes, and the sounds
// of its sound table. Bank files are this engine's own format (sound/SoundBankFormat.h), read
// whole through the file bridge; data that is not such a bank (above all the banks of other
// platforms' sound engines, which only their own library reads) is refused with one console
// line, never a crash. Tests may also fill a bank made by the system by hand.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/SoundBackendEventDescription.h"
#include "sound/SoundBackendTypes.h"

class SoundBackendSound;
class SoundBackendSystem;
struct SoundBankData;

// A bus as a bank names it: its GUID, path ("bus:/...") and parent's path (empty: the master).
struct SoundBackendBankBus {
    SoundBackendGuid mGuid;
    std::string mPath;
    std::string mParent;
};

class SoundBackendBank {
public:
    // Reads the bank named `name` through the file bridge and adds it to the system:
    // eSoundBackend_Ok with the bank; eSoundBackend_FileNotFound, eSoundBackend_Unsupported
    // (another engine's bank) or eSoundBackend_Format (anything else) otherwise, each with its
    // one line and no bank.
    static SoundBackendResult Load(SoundBackendSystem& system, const char* name, SoundBackendBank** pOutBank);
    // Adds a bank read from memory (the same rules as Load; `name` names it in lines).
    static SoundBackendResult LoadFromMemory(SoundBackendSystem& system, const char* name, const uint8_t* data,
                                             uint64_t size, SoundBackendBank** pOutBank);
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
    // Buses the bank names.
    void AddBus(const char* path, const SoundBackendGuid& guid, const char* parent);
    size_t GetBusCount() const { return mBuses.size(); }
    const SoundBackendBankBus& GetBus(size_t index) const { return mBuses[index]; }
    const SoundBackendBankBus* FindBus(const SoundBackendGuid& guid) const;
    // The sound table: sound `index`, null outside the table or when it could not be decoded.
    size_t GetSoundCount() const { return mSounds.size(); }
    SoundBackendSound* GetSound(size_t index) const { return index < mSounds.size() ? mSounds[index] : nullptr; }
    // The name the table gives sound `index` (a dialog bank's wave name); empty when none.
    const std::string& GetSoundName(size_t index) const;

private:
    friend class SoundBackendSystem;
    explicit SoundBackendBank(const char* name) : mName(name != nullptr ? name : "") {}
    // Builds the bank's objects from its read form.
    void Fill(SoundBackendSystem& system, const SoundBankData& data);

    std::string mName;
    std::vector<std::unique_ptr<SoundBackendEventDescription>> mEvents;
    std::vector<SoundBackendBankBus> mBuses;
    std::vector<SoundBackendSound*> mSounds;  // owned by the system, released with the bank
    std::vector<std::string> mSoundNames;     // the table's names, in table order
};
