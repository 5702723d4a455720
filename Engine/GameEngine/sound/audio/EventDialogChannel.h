#pragma once
// The channel of a voice line: an event whose programmer sound is the line's own sound, taken
// from the sound cache by the line's asset key {file name, location} (one use held while the
// channel has it, given back on suspension and destruction). A line whose asset key is absent
// and whose wave is in no wave map fails at construction. The line's sound is opened only as a
// resource name through the file bridge, never as a path named by data.
#include "sound/audio/EventChannel.h"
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
    bool IsLoading() const override;
    bool Start(float startPosition) override;

    bool HasAssetKey() const { return !mAssetKey.mName.IsEmpty() && !mAssetKey.mLocation.IsEmpty(); }
    SoundBackendSound* GetSound() const { return mpSound; }

private:
    // Takes a use of the line's sound in the cache; fails the channel without an asset key.
    void OpenSound();
    void GiveSoundBack();

    SoundCache::Key mAssetKey;
    Line mLine;
    SoundBackendSound* mpSound = nullptr;
    bool mbHoldsUse = false;
    bool mbFailed = false;
    float mLength = 0.0f;
};

}  // namespace SoundSystemInternal
