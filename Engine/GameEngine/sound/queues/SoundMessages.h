#pragma once
// The vocabulary of the sound message queues: every message by name, the queue or queues it
// travels on and its payload size in bytes. A record's id is the Symbol of the name, exactly
// as written here.
#include <cstdint>

#include "core/text/Symbol.h"

namespace SoundSystemInternal {

// The queues a message may travel on (A and B to the audio thread, M back to the main thread).
enum SoundQueueMask : uint32_t {
    eSoundQueue_A = 1,
    eSoundQueue_B = 2,
    eSoundQueue_M = 4,
};

struct SoundMessageInfo {
    const char* mpName;
    uint32_t mQueues;       // SoundQueueMask bits
    uint32_t mPayloadSize;  // bytes
};

namespace SoundMessage {
inline constexpr Symbol kAdjustUserControlVolume{"AdjustUserControlVolume"};
inline constexpr Symbol kOverrideMuteUserControlBus{"OverrideMuteUserControlBus"};
inline constexpr Symbol kPlaySoundData{"PlaySoundData"};
inline constexpr Symbol kPlaySoundEventData{"PlaySoundEventData"};
inline constexpr Symbol kPlayAmbience{"PlayAmbience"};
inline constexpr Symbol kPlayStream{"PlayStream"};
inline constexpr Symbol kStopChannel{"StopChannel"};
inline constexpr Symbol kPauseChannel{"PauseChannel"};
inline constexpr Symbol kSetChannelLooped{"SetChannelLooped"};
inline constexpr Symbol kChangeChannelEffectEnabled{"ChangeChannelEffectEnabled"};
inline constexpr Symbol kChangeChannelParameter{"ChangeChannelParameter"};
inline constexpr Symbol kChangeChannelEventParameter{"ChangeChannelEventParameter"};
inline constexpr Symbol kChangeBusParameter{"ChangeBusParameter"};
inline constexpr Symbol kChangeChannel3dPostion{"ChangeChannel3dPostion"};
inline constexpr Symbol kChangeChannelBus{"ChangeChannelBus"};
inline constexpr Symbol kChangeChannelSnapshot{"ChangeChannelSnapshot"};
inline constexpr Symbol kUpdateListener{"UpdateListener"};
inline constexpr Symbol kChangeReverb{"ChangeReverb"};
inline constexpr Symbol kQueueSoundEventDataForPreload{"QueueSoundEventDataForPreload"};
inline constexpr Symbol kQueueSoundDataForPreload{"QueueSoundDataForPreload"};
inline constexpr Symbol kUnloadSoundData{"UnloadSoundData"};
inline constexpr Symbol kLoadEventBank{"LoadEventBank"};
inline constexpr Symbol kUnloadEventBank{"UnloadEventBank"};
inline constexpr Symbol kLoadDialogSoundBank{"LoadDialogSoundBank"};
inline constexpr Symbol kUnloadDialogSoundBank{"UnloadDialogSoundBank"};
inline constexpr Symbol kQueryAsyncSoundDataLength{"QueryAsyncSoundDataLength"};
inline constexpr Symbol kPreloadEventFolders{"PreloadEventFolders"};
inline constexpr Symbol kHeartbeat{"Heartbeat"};
inline constexpr Symbol kMainClock{"MainClock"};
inline constexpr Symbol kWaitForPreloads{"WaitForPreloads"};
inline constexpr Symbol kMuteSystem{"MuteSystem"};
inline constexpr Symbol kPauseSystem{"PauseSystem"};
inline constexpr Symbol kChannelTimelinePosition{"ChannelTimelinePosition"};
inline constexpr Symbol kSoundLength{"SoundLength"};
inline constexpr Symbol kSoundEventLength{"SoundEventLength"};
inline constexpr Symbol kSoundEventGuidFromDisplayName{"SoundEventGuidFromDisplayName"};
inline constexpr Symbol kShutdownTemporarily{"ShutdownTemporarily"};
inline constexpr Symbol kRestartFromTemporaryShutdown{"RestartFromTemporaryShutdown"};
inline constexpr Symbol kSynchronize{"Synchronize"};
inline constexpr Symbol kInitComplete{"InitComplete"};
inline constexpr Symbol kChannelStopped{"ChannelStopped"};
inline constexpr Symbol kChannelPlayed{"ChannelPlayed"};
inline constexpr Symbol kCreateBus{"CreateBus"};
inline constexpr Symbol kAsyncSoundDataLengthResult{"AsyncSoundDataLengthResult"};
inline constexpr Symbol kEventBankLoadFailed{"EventBankLoadFailed"};
}  // namespace SoundMessage

class SoundMessages {
public:
    static constexpr int32_t kCount = 44;
    // The table, in the order above.
    static const SoundMessageInfo* GetTable();
    // The row of `id`, or null for an id that is not a sound message.
    static const SoundMessageInfo* Find(const Symbol& id);
};

}  // namespace SoundSystemInternal
