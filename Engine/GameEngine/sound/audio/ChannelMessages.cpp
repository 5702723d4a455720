// The audio thread's handlers of the channel messages: the four play requests, stopping,
// pausing and changing channels, the timeline query and the system pause. Payloads are read
// field by field at their offsets; a message for an id that is not registered, or whose
// channel has gone, does nothing.
#include <cmath>
#include <cstring>

#include "sound/SoundBackendSystem.h"
#include "sound/audio/AudioThread.h"
#include "sound/audio/LowLevelChannel.h"
#include "sound/audio/StreamChannel.h"
#include "sound/queues/ReplySlot.h"
#include "sound/queues/SoundMessages.h"

namespace SoundSystemInternal {

namespace {

using ChannelMessageContext = AudioThread::Context;

template <typename T>
T ChannelMessageField(const uint8_t* payload, size_t offset) {
    T value;
    std::memcpy(&value, payload + offset, sizeof(T));
    return value;
}

ChannelMessageContext& ChannelMessageOwner(void* owner) { return *static_cast<ChannelMessageContext*>(owner); }

AudioThread::Channel* ChannelMessageTarget(void* owner, const uint8_t* payload) {
    return ChannelMessageOwner(owner).FindChannelByMainId(ChannelMessageField<int32_t>(payload, 0));
}

// The request inside a play message; the message's own id leads (the copy's first field is
// the same id).
ChannelRequest ChannelMessageRequest(const uint8_t* payload, size_t offset) {
    ChannelRequest request;
    std::memcpy(static_cast<void*>(&request), payload + offset, sizeof(request));
    request.mMainId = ChannelMessageField<int32_t>(payload, 0);
    return request;
}

// "PlaySoundEventData" (184): id; event key at 8; request at 16; kind at 136; dialog fields
// from 144.
void ChannelMessagePlayEvent(void* owner, const uint8_t* payload) {
    if (ChannelMessageField<int32_t>(payload, 136) == 2) {
        AudioThread::EventDialogChannel::Line line;
        line.mFileName = ChannelMessageField<Symbol>(payload, 144);
        line.mLocation = ChannelMessageField<Symbol>(payload, 152);
        line.mBankOwner = ChannelMessageField<Symbol>(payload, 160);
        line.mWaveKey = ChannelMessageField<Symbol>(payload, 168);
        line.mLength = ChannelMessageField<float>(payload, 176);
        ChannelMessageOwner(owner).PlayDialog(ChannelMessageRequest(payload, 16), ChannelMessageField<Symbol>(payload, 8),
                                              &line);
        return;
    }
    ChannelMessageOwner(owner).PlayEvent(ChannelMessageRequest(payload, 16), ChannelMessageField<Symbol>(payload, 8),
                                         ChannelMessageField<int32_t>(payload, 136));
}

// "PlaySoundData" (152): id; name at 8; location at 16; unload-at-zero byte at 24; stream
// byte at 25; request at 32.
void ChannelMessagePlaySound(void* owner, const uint8_t* payload) {
    ChannelMessageOwner(owner).PlaySound(ChannelMessageRequest(payload, 32), ChannelMessageField<Symbol>(payload, 8),
                                         ChannelMessageField<Symbol>(payload, 16), payload[24] != 0,
                                         payload[25] != 0);
}

// "PlayAmbience" (144): id; request at 8; at 128 a copy of the ambience definition whose
// ownership passes here; its resource name at 136.
void ChannelMessagePlayAmbience(void* owner, const uint8_t* payload) {
    ChannelMessageOwner(owner).PlayAmbience(ChannelMessageRequest(payload, 8), ChannelMessageField<Symbol>(payload, 136),
                                            ChannelMessageField<SoundAmbience::AmbienceDefinition*>(payload, 128));
}

// "PlayStream" (184): id; request at 8; read and release functions and their contexts at 128;
// channels, frequency, decode buffer size, length in bytes and sample format at 160.
void ChannelMessagePlayStream(void* owner, const uint8_t* payload) {
    AudioThread::StreamChannel::Source source;
    source.mpRead = ChannelMessageField<AudioThread::StreamChannel::ReadFunction>(payload, 128);
    source.mpRelease = ChannelMessageField<AudioThread::StreamChannel::ReleaseFunction>(payload, 136);
    source.mpReadContext = ChannelMessageField<void*>(payload, 144);
    source.mpReleaseContext = ChannelMessageField<void*>(payload, 152);
    source.mChannels = ChannelMessageField<int32_t>(payload, 160);
    source.mFrequency = ChannelMessageField<int32_t>(payload, 164);
    source.mDecodeBufferSize = ChannelMessageField<int32_t>(payload, 168);
    source.mLengthBytes = ChannelMessageField<int32_t>(payload, 172);
    source.mFormat = ChannelMessageField<int32_t>(payload, 176);
    ChannelMessageOwner(owner).PlayStream(ChannelMessageRequest(payload, 8), &source);
}

// "StopChannel" (4): a playing channel with less left than its minimum remaining time ends by
// itself; any other, and every paused or looping one, is stopped at once.
void ChannelMessageStop(void* owner, const uint8_t* payload) {
    AudioThread::Channel* channel = ChannelMessageTarget(owner, payload);
    if (channel == nullptr)
        return;
    channel->RequestStop();
    if (!channel->IsPlayingNow())
        return;
    const float left = channel->GetLength() - channel->GetPosition();
    const bool endsByItself = !channel->IsLooping() && left < channel->GetRequest().mMinimumRemaining;
    if (!endsByItself || channel->IsEffectivelyPaused())
        channel->Stop(true);
}

// "PauseChannel" (8): id; pause byte.
void ChannelMessagePause(void* owner, const uint8_t* payload) {
    if (AudioThread::Channel* channel = ChannelMessageTarget(owner, payload))
        channel->SetPaused(payload[4] != 0);
}

AudioThread::LowLevelChannel* ChannelMessageLowLevel(void* owner, const uint8_t* payload) {
    AudioThread::Channel* channel = ChannelMessageTarget(owner, payload);
    if (channel == nullptr || channel->GetKind() != AudioThread::Channel::eKind_LowLevel)
        return nullptr;
    return dynamic_cast<AudioThread::LowLevelChannel*>(channel);
}

// "SetChannelLooped" (8): id; looped byte. Low-level channels only.
void ChannelMessageSetLooped(void* owner, const uint8_t* payload) {
    if (AudioThread::LowLevelChannel* channel = ChannelMessageLowLevel(owner, payload))
        channel->SetLooping(payload[4] != 0);
}

// "ChangeChannelEffectEnabled" (12): id; effect 0 surround panner, 1 low-pass, 2 high-pass;
// enabled byte.
void ChannelMessageEffectEnabled(void* owner, const uint8_t* payload) {
    AudioThread::LowLevelChannel* channel = ChannelMessageLowLevel(owner, payload);
    if (channel == nullptr)
        return;
    const bool enabled = payload[8] != 0;
    switch (ChannelMessageField<int32_t>(payload, 4)) {
    case 0:
        channel->SetPanEffectEnabled(enabled);
        break;
    case 1:
        channel->SetLowPassEnabled(enabled);
        break;
    case 2:
        channel->SetHighPassEnabled(enabled);
        break;
    default:
        break;
    }
}

void ChannelMessageLowLevelParameter(AudioThread::LowLevelChannel& channel, int32_t parameter, float value) {
    switch (parameter) {
    case 3: channel.SetPitch(value); break;
    case 5: channel.SetPan(value); break;
    case 6: channel.SetSurroundDirection(value); break;
    case 7: channel.SetSurroundExtent(value); break;
    case 8: channel.SetLfeSend(value); break;
    case 9: channel.SetReverbWet(value); break;
    case 10: channel.SetMinDistance(value); break;
    case 11: channel.SetMaxDistance(value); break;
    case 12: channel.SetLowPassCutoff(value); break;
    case 13: channel.SetHighPassCutoff(value); break;
    case 14: channel.SetSnapshotIntensity(value); break;
    default: break;
    }
}

// "ChangeChannelParameter" (12): id; parameter 1-14; value.
void ChannelMessageParameter(void* owner, const uint8_t* payload) {
    AudioThread::Channel* channel = ChannelMessageTarget(owner, payload);
    if (channel == nullptr)
        return;
    const int32_t parameter = ChannelMessageField<int32_t>(payload, 4);
    const float value = ChannelMessageField<float>(payload, 8);
    switch (parameter) {
    case 1:
        channel->SetStartPosition(value);
        return;
    case 2: {
        // Silencing a sound that is about to end anyway would cut its last moment short.
        const float left = channel->GetLength() - channel->GetPosition();
        if (std::fabs(value) <= 1e-6f && !channel->IsLooping() && channel->GetRequest().mMinimumRemaining > left)
            return;
        channel->SetVolumeFactor(value);
        return;
    }
    case 4:
        channel->SetMinimumRemaining(value);
        return;
    default:
        break;
    }
    if (AudioThread::LowLevelChannel* lowLevel = ChannelMessageLowLevel(owner, payload))
        ChannelMessageLowLevelParameter(*lowLevel, parameter, value);
}

// "ChangeChannelEventParameter" (24): id; 4 bytes; name at 8; value at 16.
void ChannelMessageEventParameter(void* owner, const uint8_t* payload) {
    if (AudioThread::Channel* channel = ChannelMessageTarget(owner, payload))
        channel->SetEventParameter(ChannelMessageField<Symbol>(payload, 8), ChannelMessageField<float>(payload, 16));
}

// "ChangeChannel3dPostion" (16): id; x, y, z.
void ChannelMessagePosition(void* owner, const uint8_t* payload) {
    if (AudioThread::Channel* channel = ChannelMessageTarget(owner, payload))
        channel->Set3DPosition(Vector3(ChannelMessageField<float>(payload, 4), ChannelMessageField<float>(payload, 8),
                                       ChannelMessageField<float>(payload, 12)));
}

// "ChangeChannelBus" (16): id; bus name at 8. Low-level channels only.
void ChannelMessageBus(void* owner, const uint8_t* payload) {
    if (AudioThread::LowLevelChannel* channel = ChannelMessageLowLevel(owner, payload))
        channel->SetBus(ChannelMessageField<Symbol>(payload, 8));
}

// "ChangeChannelSnapshot" (24): id; at 8 a snapshot the sender made for the channel (or null),
// whose ownership passes here; intensity at 16. Low-level channels only.
void ChannelMessageSnapshot(void* owner, const uint8_t* payload) {
    SoundBusSnapshot::Snapshot* snapshot = ChannelMessageField<SoundBusSnapshot::Snapshot*>(payload, 8);
    if (AudioThread::LowLevelChannel* channel = ChannelMessageLowLevel(owner, payload))
        channel->SetSnapshot(snapshot, ChannelMessageField<float>(payload, 16));
    delete snapshot;
}

// "ChannelTimelinePosition" (16): reply slot; id at 8. 0 for an id that is not registered.
void ChannelMessageTimelinePosition(void* owner, const uint8_t* payload) {
    AudioThread::Channel* channel = ChannelMessageOwner(owner).FindChannelByMainId(ChannelMessageField<int32_t>(payload, 8));
    ReplySlot::Answer<float>(payload, channel != nullptr ? channel->GetPosition() : 0.0f);
}

// "PauseSystem" (1): the master bus pauses, the mixer stops and the channel pass is skipped
// while it is paused.
void ChannelMessagePauseSystem(void* owner, const uint8_t* payload) {
    ChannelMessageContext& context = ChannelMessageOwner(owner);
    const bool pause = payload[0] != 0;
    if (AudioThread::Bus* master = context.GetUserBus(AudioThread::eSlot_Master))
        master->SetPaused(pause);
    if (SoundBackendSystem* system = context.mpLowLevelSystem) {
        if (pause)
            system->SuspendMixer();
        else
            system->ResumeMixer();
    }
    context.mbMixerSuspended = pause;
}

struct ChannelMessageRow {
    const Symbol* mpId;
    MessageHandler mpHandler;
};

const ChannelMessageRow kChannelMessagesA[] = {
    {&SoundMessage::kPlaySoundData, &ChannelMessagePlaySound},
    {&SoundMessage::kPlaySoundEventData, &ChannelMessagePlayEvent},
    {&SoundMessage::kPlayAmbience, &ChannelMessagePlayAmbience},
    {&SoundMessage::kPlayStream, &ChannelMessagePlayStream},
    {&SoundMessage::kStopChannel, &ChannelMessageStop},
    {&SoundMessage::kPauseChannel, &ChannelMessagePause},
    {&SoundMessage::kSetChannelLooped, &ChannelMessageSetLooped},
    {&SoundMessage::kChangeChannelEffectEnabled, &ChannelMessageEffectEnabled},
    {&SoundMessage::kChangeChannelParameter, &ChannelMessageParameter},
    {&SoundMessage::kChangeChannelEventParameter, &ChannelMessageEventParameter},
    {&SoundMessage::kChangeChannel3dPostion, &ChannelMessagePosition},
    {&SoundMessage::kChangeChannelBus, &ChannelMessageBus},
    {&SoundMessage::kChangeChannelSnapshot, &ChannelMessageSnapshot},
};
const ChannelMessageRow kChannelMessagesB[] = {
    {&SoundMessage::kPauseSystem, &ChannelMessagePauseSystem},
    {&SoundMessage::kChannelTimelinePosition, &ChannelMessageTimelinePosition},
};

}  // namespace

void AudioThread::AddChannelHandlers(Context& context) {
    for (const ChannelMessageRow& row : kChannelMessagesA)
        context.mHandlersA.Add(*row.mpId, row.mpHandler);
    for (const ChannelMessageRow& row : kChannelMessagesB)
        context.mHandlersB.Add(*row.mpId, row.mpHandler);
}

}  // namespace SoundSystemInternal
