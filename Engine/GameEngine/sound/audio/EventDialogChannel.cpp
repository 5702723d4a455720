/*
 * Gives an event the recorded line it speaks. The constructor settles where the sound comes from:
 * a complete asset key means the sound cache, otherwise a wave map entry means a loaded dialog
 * bank. Prepare and PollLoading look the sound up until it appears, and Start then registers
 * callbacks through which the event fetches it. The channel owns neither kind of sound; for a
 * cached one it holds a single use, tracked by mbHoldsUse, which Suspend gives back and Resume
 * takes again.
 */
#include "sound/audio/AudioThread.h"

#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSound.h"
#include "sound/audio/SoundCache.h"
#include "sound/services/SoundBackendServices.h"

namespace SoundSystemInternal {

namespace {

// Its address tags the sounds of dialog lines.
const char kEventDialogSoundMarker = 0;

}  // namespace

auto AudioThread::EventDialogChannel::GetAssetKey() const { return SoundCache::Key{mAssetName, mAssetLocation}; }

AudioThread::EventDialogChannel::EventDialogChannel(Context& context, int32_t audioNumber,
                                                    const ChannelRequest& request, const Symbol& eventKey,
                                                    const Line& line)
    : EventChannel(context, audioNumber, eKind_Dialog, request, eventKey),
      mAssetName(line.mFileName),
      mAssetLocation(line.mLocation),
      mLine(line),
      mLength(line.mLength) {
    const SoundBankWaveMapEntry* entry =
        mContext.mpWaveMaps != nullptr
            ? SoundBackendServices::FindWaveEntry(*mContext.mpWaveMaps, line.mBankOwner, line.mWaveKey)
            : nullptr;
    // The asset key wins when both sources exist; the wave entry matters only without one.
    if (!HasAssetKey() && entry == nullptr) {
        mbFailed = true;
        return;
    }
    if (!HasAssetKey()) {
        mbBanked = true;
        // An empty symbol here makes FindBankedSound search every loaded dialog bank instead of
        // one.
        mBankFile = entry->strFileName.empty() ? Symbol() : Symbol(entry->strFileName.c_str());
    }
    OpenSound();
}

AudioThread::EventDialogChannel::~EventDialogChannel() {
    // Playback is let go before the sound, so that the use is not returned while the event may
    // still play it.
    ReleasePlayback();
    GiveSoundBack();
}

const void* AudioThread::EventDialogChannel::GetDialogSoundMarker() { return &kEventDialogSoundMarker; }

void AudioThread::EventDialogChannel::OpenSound() {
    if (mbBanked) {
        FindBankedSound();
        return;
    }
    if (!HasAssetKey()) {
        mbFailed = true;
        return;
    }
    // Without this guard a second call would take a use that GiveSoundBack, which releases just
    // one, never returns.
    if (!mbHoldsUse) {
        mContext.mpSoundCache->Acquire(GetAssetKey(), SoundCache::eMode_Sample, false, 0.0f, -1.0f, -1);
        mbHoldsUse = true;
    }
    mpSound = mContext.mpSoundCache->FindReady(GetAssetKey(), false);
}

// Searches afresh on each call, so a bank unloaded since the last one leaves mpSound null, not
// dangling. The first sound whose name matches the wave key wins. If no bank qualifies yet,
// mbFailed keeps its value and the line goes on waiting.
void AudioThread::EventDialogChannel::FindBankedSound() {
    for (const auto& [key, bank] : mContext.mpSoundCache->GetBanks()) {
        if (bank.mpBank == nullptr || bank.mOwners.count(SoundCache::kDialogOwner) == 0)
            continue;
        if (!mBankFile.IsEmpty() && key.mName != mBankFile)
            continue;
        // The named bank is loaded and lacks the wave: the line cannot play.
        if (!mBankFile.IsEmpty())
            mbFailed = true;
        for (size_t index = 0; index < bank.mpBank->GetSoundCount(); ++index) {
            const std::string& name = bank.mpBank->GetSoundName(index);
            if (name.empty() || Symbol(name.c_str()) != mLine.mWaveKey)
                continue;
            mSubSoundIndex = static_cast<int32_t>(index);
            mpSound = bank.mpBank->GetSound(index);
            // Overwrites the failure assumed above, now that the wave has been found.
            mbFailed = mpSound == nullptr || mpSound->GetOpenState() == SoundOpenState::eError;
            return;
        }
    }
    mSubSoundIndex = -1;
    mpSound = nullptr;
}

// Can be called repeatedly, as when a suspended channel is destroyed: the cleared flag prevents a
// second release.
void AudioThread::EventDialogChannel::GiveSoundBack() {
    if (mbHoldsUse)
        mContext.mpSoundCache->Release(GetAssetKey(), true);
    mbHoldsUse = false;
    mpSound = nullptr;
    mSubSoundIndex = -1;
}

SoundBackendSound* AudioThread::EventDialogChannel::GetProgrammerSound() const {
    // A loose sound needs no ready check below, because it came from FindReady; an index of 0 or
    // more marks a banked one.
    if (mpSound == nullptr || mpSound->GetOpenState() == SoundOpenState::eError)
        return nullptr;
    // A sub-sound is handed over only once it is ready; the start is tried again until then.
    if (mSubSoundIndex >= 0 && mpSound->GetOpenState() != SoundOpenState::eReady)
        return nullptr;
    return mpSound;
}

SoundBackendSound* AudioThread::EventDialogChannel::CreateProgrammerSound(void* user) {
    SoundBackendSound* sound = static_cast<EventDialogChannel*>(user)->GetProgrammerSound();
    if (sound != nullptr)
        sound->SetUserData(GetDialogSoundMarker());
    return sound;
}

// The sound stays the cache's or the bank's.
void AudioThread::EventDialogChannel::DestroyProgrammerSound(SoundBackendSound*, void*) {}

float AudioThread::EventDialogChannel::GetLength() const { return mLength; }

void AudioThread::EventDialogChannel::Suspend() {
    EventChannel::Suspend();
    GiveSoundBack();
}

void AudioThread::EventDialogChannel::Resume() {
    // Clears an earlier failure so that the search runs again, but a line with neither source
    // stays failed.
    mbFailed = !HasAssetKey() && !mbBanked;
    OpenSound();
    EventChannel::Resume();
}

bool AudioThread::EventDialogChannel::HasFailed() const {
    if (mbFailed || EventChannel::HasFailed())
        return true;
    return HasAssetKey() && mContext.mpSoundCache->HasFailed(GetAssetKey());
}

void AudioThread::EventDialogChannel::Prepare() {
    if (mbBanked)
        FindBankedSound();
    else if (HasAssetKey())
        mpSound = mContext.mpSoundCache->FindReady(GetAssetKey(), false);
    // The length given with the line serves until the sound is ready; then its own replaces it, so
    // 2500 ms becomes 2.5 s.
    if (mpSound != nullptr && mpSound->GetOpenState() == SoundOpenState::eReady)
        mLength = static_cast<float>(mpSound->GetLengthMs()) * 0.001f;
}

// Loose files need no polling here, since IsLoading asks the cache directly.
void AudioThread::EventDialogChannel::PollLoading() {
    if (mbBanked && mpSound == nullptr)
        FindBankedSound();
}

bool AudioThread::EventDialogChannel::IsReady() const { return mpSound != nullptr && !IsLoading(); }

bool AudioThread::EventDialogChannel::IsLoading() const {
    if (IsSuspended())
        return true;
    // Finding the sub-sound is enough to end loading; whether it is open is checked later, in
    // GetProgrammerSound.
    if (mbBanked)
        return mpSound == nullptr;
    return mContext.mpSoundCache->FindReady(GetAssetKey(), false) == nullptr;
}

bool AudioThread::EventDialogChannel::Start(float startPosition) {
    SoundBackendEventInstance* instance = CreateInstance();
    if (instance == nullptr || mpSound == nullptr)
        return false;
    // Set before the base start so that the event can already ask for its sound. The instance
    // keeps this pointer as the callbacks' user value, so the channel must outlive their use.
    instance->SetProgrammerSoundCallbacks(&EventDialogChannel::CreateProgrammerSound,
                                          &EventDialogChannel::DestroyProgrammerSound, this);
    return EventChannel::Start(startPosition);
}

}  // namespace SoundSystemInternal
