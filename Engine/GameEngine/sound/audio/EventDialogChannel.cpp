#include "sound/audio/EventDialogChannel.h"

#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSound.h"
#include "sound/services/SoundBackendServices.h"

namespace SoundSystemInternal {

AudioThread::EventDialogChannel::EventDialogChannel(Context& context, int32_t audioNumber,
                                                    const ChannelRequest& request, const Symbol& eventKey,
                                                    const Line& line)
    : EventChannel(context, audioNumber, eKind_Dialog, request, eventKey),
      mAssetKey{line.mFileName, line.mLocation},
      mLine(line),
      mLength(line.mLength) {
    const bool inWaveMap = mContext.mpWaveMaps != nullptr &&
                           SoundBackendServices::FindWaveLength(*mContext.mpWaveMaps, line.mBankOwner, line.mWaveKey) !=
                               nullptr;
    if (!HasAssetKey() && !inWaveMap) {
        mbFailed = true;
        return;
    }
    OpenSound();
}

AudioThread::EventDialogChannel::~EventDialogChannel() {
    ReleasePlayback();
    GiveSoundBack();
}

void AudioThread::EventDialogChannel::OpenSound() {
    if (!HasAssetKey()) {
        mbFailed = true;
        return;
    }
    if (!mbHoldsUse) {
        mContext.mpSoundCache->Acquire(mAssetKey, SoundCache::eMode_Sample, false, 0.0f, -1.0f, -1);
        mbHoldsUse = true;
    }
    mpSound = mContext.mpSoundCache->FindReady(mAssetKey, false);
}

void AudioThread::EventDialogChannel::GiveSoundBack() {
    if (mbHoldsUse)
        mContext.mpSoundCache->Release(mAssetKey, true);
    mbHoldsUse = false;
    mpSound = nullptr;
}

float AudioThread::EventDialogChannel::GetLength() const { return mLength; }

void AudioThread::EventDialogChannel::Suspend() {
    EventChannel::Suspend();
    GiveSoundBack();
}

void AudioThread::EventDialogChannel::Resume() {
    OpenSound();
    mbFailed = !HasAssetKey();
    EventChannel::Resume();
}

bool AudioThread::EventDialogChannel::HasFailed() const {
    return mbFailed || EventChannel::HasFailed() || mContext.mpSoundCache->HasFailed(mAssetKey);
}

void AudioThread::EventDialogChannel::Prepare() {
    if (!HasAssetKey())
        return;
    mpSound = mContext.mpSoundCache->FindReady(mAssetKey, false);
    if (mpSound != nullptr)
        mLength = static_cast<float>(mpSound->GetLengthMs()) * 0.001f;
}

bool AudioThread::EventDialogChannel::IsReady() const { return mpSound != nullptr && !IsLoading(); }

bool AudioThread::EventDialogChannel::IsLoading() const {
    return IsSuspended() || mContext.mpSoundCache->FindReady(mAssetKey, false) == nullptr;
}

bool AudioThread::EventDialogChannel::Start(float startPosition) {
    SoundBackendEventInstance* instance = CreateInstance();
    if (instance == nullptr || mpSound == nullptr)
        return false;
    instance->SetProgrammerSound(mpSound);
    return EventChannel::Start(startPosition);
}

}  // namespace SoundSystemInternal
