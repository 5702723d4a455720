#pragma once
// The channel of a voice line: an event whose programmer sound is the line's own sound. A line
// played from a loose file takes it from the sound cache by its asset key {file name,
// location} (one use held while the channel has it, given back on suspension and destruction).
// A line found in a wave map takes the sub-sound of a loaded dialog bank: the bank the entry's
// file name names (any dialog bank when it names none) whose sound table holds a sound named
// after the wave. The sound is handed to the event at its start, once ready, tagged with the
// dialog marker; until then the start fails and is tried again on the next pass, and a channel
// whose start keeps failing gives up. A line whose asset key is absent and whose wave is in no
// wave map fails at construction. Sounds are opened only as resource names through the file
// bridge, never as paths named by data.
#include "sound/audio/AudioThread.h"
#include "sound/audio/SoundCache.h"

class SoundBackendSound;

namespace SoundSystemInternal {

class AudioThread::EventDialogChannel : public AudioThread::EventChannel {
public:
    // The dialog fields of "PlaySoundEventData" (offsets 144-179).
    struct Line {
        Symbol mFileName;
        Symbol mLocation;
        Symbol mBankOwner;
        Symbol mWaveKey;
        float mLength = 0.0f;
    };

    EventDialogChannel(Context& context, int32_t audioNumber, const ChannelRequest& request, const Symbol& eventKey,
                       const Line& line);
    ~EventDialogChannel() override;

    float GetLength() const override;
    void Suspend() override;
    void Resume() override;
    bool HasFailed() const override;
    void Prepare() override;
    bool IsReady() const override;
    void PollLoading() override;
    bool IsLoading() const override;
    bool Start(float startPosition) override;

    bool HasAssetKey() const { return !mAssetKey.mName.IsEmpty() && !mAssetKey.mLocation.IsEmpty(); }
    SoundBackendSound* GetSound() const { return mpSound; }
    // The index of the line's sound in its dialog bank's sound table; -1 for a loose file and
    // until the bank is loaded.
    int32_t GetSubSoundIndex() const { return mSubSoundIndex; }
    // The tag of every sound a dialog channel hands to an event (its address only).
    static const void* GetDialogSoundMarker();
    // The sound the event plays: the loose sound, or the bank's sub-sound once it is ready;
    // null while it is not, or when it failed.
    SoundBackendSound* GetProgrammerSound() const;

private:
    static SoundBackendSound* CreateProgrammerSound(void* user);
    static void DestroyProgrammerSound(SoundBackendSound* sound, void* user);
    // A banked line: finds its bank among the loaded dialog banks and its sound there.
    void FindBankedSound();
    // Takes a use of the line's sound in the cache; fails the channel without an asset key.
    void OpenSound();
    void GiveSoundBack();

    SoundCache::Key mAssetKey;
    Line mLine;
    Symbol mBankFile;          // the dialog bank of a banked line (empty: any)
    bool mbBanked = false;     // the line is in a wave map
    int32_t mSubSoundIndex = -1;
    SoundBackendSound* mpSound = nullptr;
    bool mbHoldsUse = false;
    bool mbFailed = false;
    float mLength = 0.0f;
};

}  // namespace SoundSystemInternal
