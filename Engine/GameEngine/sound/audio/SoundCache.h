#pragma once
// The audio thread's cache of sounds and event banks. It owns every back-end sound opened from
// a sound resource (without blocking, whole or as a stream), counts its users, keeps sounds and
// events loaded while preload requests ask for them, evicts them when those requests expire or
// when the sound memory runs short, and loads and unloads event banks for named owners. Audio
// thread only; the back end's decoding job writes a sound's open state, which is atomic, and
// the cache reads it when it looks at an entry.
//
// Sound entries move opening -> ready or failed; ready or opening -> releasing (a release
// while the file is still being read) -> released (maintenance); ready or failed -> released
// (a release when idle); released -> erased (maintenance, once no use is left). Acquiring a
// releasing entry takes it back to ready or opening.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "core/text/Symbol.h"
#include "sound/audio/AudioThread.h"

class SoundBackendBank;
class SoundBackendSound;

namespace SoundSystemInternal {

class AudioThread::SoundCache {
public:
    // A sound resource by its name and location; an event request is {event key, empty}.
    struct Key {
        Symbol mName;
        Symbol mLocation;
        friend auto operator<=>(const Key&, const Key&) = default;
        friend bool operator==(const Key&, const Key&) = default;
    };

    enum State : int32_t { eUnopened = 0, eFailed = 1, eOpening = 2, eReady = 3, eReleasing = 4, eReleased = 5 };
    // Open modes of Acquire: 0 sample, 1 stream (both count a use), 2 and 3 the same as
    // preloads (no use).
    enum Mode : int32_t { eMode_Sample = 0, eMode_Stream = 1, eMode_PreloadSample = 2, eMode_PreloadStream = 3 };

    struct Request {
        float mStartTime = 0.0f;
        float mExpiry = -1.0f;  // engine seconds; negative: none
        int32_t mBatch = -1;
        bool mbEvent = false;
    };

    struct SoundEntry {
        Key mKey;
        SoundBackendSound* mpHandle = nullptr;  // the sound opened from the file
        SoundBackendSound* mpReady = nullptr;   // the sound to play
        int32_t mState = eUnopened;
        int32_t mUses = 0;
        bool mbWholeSound = false;
        bool mbStream = false;
    };

    struct SoundPreload {
        SoundBackendSound* mpHandle = nullptr;  // opened only to measure its length
        Key mKey;
        float mStartTime = 0.0f;
        float mExpiry = -1.0f;
        int32_t mBatch = -1;
        bool mbDone = false;
    };

    struct EventPreload {
        Symbol mEventKey;
        float mStartTime = 0.0f;
        float mExpiry = -1.0f;
        int32_t mBatch = -1;
    };

    struct BankEntry {
        SoundBackendBank* mpBank = nullptr;
        std::set<Symbol> mOwners;
        bool mbFailureReported = false;  // the main thread was told once; a load resets it
    };

    static constexpr int32_t kPreloadsPerPass = 10;
    // Preloaded sounds longer than this are streamed rather than held whole.
    static constexpr uint32_t kLongestSampleMs = 9999;
    // The owner of dialog banks.
    static constexpr Symbol kDialogOwner{"__INTERNAL__DIALOG__"};

    explicit SoundCache(Context& context);
    ~SoundCache();
    SoundCache(const SoundCache&) = delete;
    SoundCache& operator=(const SoundCache&) = delete;

    // Opens the sound when it is not cached yet and records a request for it unless batch is
    // -1; answers the request, or null.
    Request* Acquire(const Key& key, int32_t mode, bool wholeSound, float startTime, float expiry, int32_t batch);
    // The sound to play when the entry is ready (adding a use when asked), else null.
    SoundBackendSound* FindReady(const Key& key, bool addUse);
    bool HasFailed(const Key& key);
    bool IsUnopened(const Key& key) const;
    // Drops one use of a sound (an event request: nothing is held beyond its bank); with
    // releaseNow the last use releases the sound, or, while its file is still being read,
    // marks it releasing until the read ends.
    void Release(const Key& key, bool releaseNow);
    // A resource letting its sound go: gives back the use its preload request holds and drops
    // the request, freeing the sound when nothing else uses it. Without a request, nothing: the
    // other uses belong to plays and length queries.
    void DropRequest(const Key& key);

    void QueueSoundPreload(const Key& key, float startTime, float expiry, int32_t batch);
    void QueueEventPreload(const Symbol& eventKey, float startTime, float expiry, int32_t batch);
    // Writes 1 into *pResult when both preload lists are empty, and nothing otherwise.
    void PreloadsPending(uint8_t* pResult) const;

    // Banks by {file name, location}, loaded while they have owners.
    void AddBankOwner(const Key& bank, const Symbol& owner);
    void RemoveBankOwner(const Key& bank, const Symbol& owner);
    void RemoveBankOwnerByName(const Symbol& bankName, const Symbol& owner);
    void RemoveOwnerFromAllBanks(const Symbol& owner);
    // Unloads the banks without owners and loads those not loaded; the name directory is
    // rebuilt at the next maintenance when the set changed. A bank whose file does not load is
    // reported to the main thread ("EventBankLoadFailed") once until it loads.
    void LoadChangedBanks();

    // The maintenance pass: expiry, memory pressure, pending releases, erasing released
    // entries, at most 10 sound and 10 event preloads, the name directory.
    void Maintain();
    // Releases the sounds whose resource has gone or moved to another location.
    void ReleaseMovedSounds();
    // Temporary shutdown and restart, and the end of the audio thread.
    void ReleaseForShutdown();
    void UnloadBanks();
    void ReloadBanks();
    void ReleaseAll();

    // Read-only views, for the length queries and tests.
    const std::map<Key, SoundEntry>& GetSounds() const { return mSounds; }
    const std::map<Key, Request>& GetRequests() const { return mRequests; }
    const std::map<Key, BankEntry>& GetBanks() const { return mBanks; }
    size_t GetSoundPreloadCount() const { return mSoundPreloads.size(); }
    size_t GetEventPreloadCount() const { return mEventPreloads.size(); }
    bool IsDirectoryDirty() const { return mbDirectoryDirty; }

    // Where the pass reads the engine clock, the preload batch number and the sound memory's
    // use and failure flag; the engine's by default, tests give their own.
    float (*mpNow)() = nullptr;
    int32_t (*mpBatchNumber)() = nullptr;
    uint64_t (*mpMemoryUsed)() = nullptr;
    bool (*mpMemoryFailed)() = nullptr;
    void (*mpClearMemoryFailed)() = nullptr;

private:
    SoundBackendSystem* System() const;
    // Reads the back end's open state of an opening entry into the entry.
    void RefreshOpenState(SoundEntry& entry);
    Request& FindOrCreateRequest(const Key& key, bool event);
    void RemovePending(const Key& key);
    bool IsPending(const Key& key) const;
    // Releases the entry's sound, or marks it releasing while its file is busy.
    void ReleaseEntry(SoundEntry& entry);
    void Evict(std::map<Key, Request>::iterator& request);
    void ExpireRequests(float now, int32_t batch);
    void RelieveMemoryPressure();
    void FinishPendingReleases();
    void StepSoundPreloads();
    void StepEventPreloads();
    SoundBackendBank* LoadBank(const Key& key);
    // After a rebuild of the name directory: flags the channels whose event or bus is gone.
    void MarkMissingEvents();

    Context& mContext;
    bool mbSoundPreloadsNeedSorting = false;
    std::vector<SoundPreload> mSoundPreloads;
    bool mbEventPreloadsNeedSorting = false;
    std::vector<EventPreload> mEventPreloads;
    std::map<Key, Request> mRequests;
    std::map<Key, SoundEntry> mSounds;
    std::map<Key, BankEntry> mBanks;
    std::vector<Key> mPendingReleases;
    bool mbDirectoryDirty = false;
    bool mbBanksChanged = false;
    bool mbMaintaining = false;
};

}  // namespace SoundSystemInternal
