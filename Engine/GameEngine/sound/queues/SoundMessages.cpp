/*
 * Holds the fixed list of sound messages, each with its name, the queues it belongs to and a
 * number, and finds an entry by message id. The table is constant, so any thread may read it, and
 * pointers into it stay valid for the whole run.
 */
#include "sound/queues/SoundMessages.h"

namespace SoundSystemInternal {

namespace {

// The queue field is a set of bits, so a message used on two queues joins them with |, as
// LoadEventBank does. The spelling of a name determines its id: after changing even one letter,
// Find no longer matches ids made from the old spelling. Entries and SoundMessages::kCount must
// change together: one entry too many does not compile, and one too few leaves a zeroed entry with
// a null name at the end.
constexpr SoundMessageInfo kSoundMessageTable[SoundMessages::kCount] = {
    {"AdjustUserControlVolume", eSoundQueue_A, 8},
    {"OverrideMuteUserControlBus", eSoundQueue_A, 8},
    {"PlaySoundData", eSoundQueue_A, 152},
    {"PlaySoundEventData", eSoundQueue_A, 184},
    {"PlayAmbience", eSoundQueue_A, 144},
    {"PlayStream", eSoundQueue_A, 184},
    {"StopChannel", eSoundQueue_A, 4},
    {"PauseChannel", eSoundQueue_A, 8},
    {"SetChannelLooped", eSoundQueue_A, 8},
    {"ChangeChannelEffectEnabled", eSoundQueue_A, 12},
    {"ChangeChannelParameter", eSoundQueue_A, 12},
    {"ChangeChannelEventParameter", eSoundQueue_A, 24},
    {"ChangeBusParameter", eSoundQueue_A, 16},
    {"ChangeChannel3dPostion", eSoundQueue_A, 16},
    {"ChangeChannelBus", eSoundQueue_A, 16},
    {"ChangeChannelSnapshot", eSoundQueue_A, 24},
    {"UpdateListener", eSoundQueue_A, 48},
    {"ChangeReverb", eSoundQueue_A, 56},
    {"QueueSoundEventDataForPreload", eSoundQueue_A | eSoundQueue_B, 24},
    {"QueueSoundDataForPreload", eSoundQueue_A | eSoundQueue_B, 32},
    {"UnloadSoundData", eSoundQueue_A, 16},
    {"LoadEventBank", eSoundQueue_A | eSoundQueue_B, 24},
    {"UnloadEventBank", eSoundQueue_A | eSoundQueue_B, 24},
    {"LoadDialogSoundBank", eSoundQueue_A | eSoundQueue_B, 16},
    {"UnloadDialogSoundBank", eSoundQueue_A | eSoundQueue_B, 16},
    {"QueryAsyncSoundDataLength", eSoundQueue_A, 24},
    {"PreloadEventFolders", eSoundQueue_A, 16},
    {"Heartbeat", eSoundQueue_A, 0},
    {"WaitForPreloads", eSoundQueue_B, 8},
    {"MuteSystem", eSoundQueue_B, 1},
    {"PauseSystem", eSoundQueue_B, 1},
    {"ChannelTimelinePosition", eSoundQueue_B, 16},
    {"SoundLength", eSoundQueue_B, 32},
    {"SoundEventLength", eSoundQueue_B, 16},
    {"SoundEventGuidFromDisplayName", eSoundQueue_B, 16},
    {"ShutdownTemporarily", eSoundQueue_B, 8},
    {"RestartFromTemporaryShutdown", eSoundQueue_B, 8},
    {"Synchronize", eSoundQueue_B, 16},
    {"InitComplete", eSoundQueue_M, 3},
    {"ChannelStopped", eSoundQueue_M, 8},
    {"ChannelPlayed", eSoundQueue_M, 8},
    {"CreateBus", eSoundQueue_M, 56},
    {"AsyncSoundDataLengthResult", eSoundQueue_M, 16},
    {"EventBankLoadFailed", eSoundQueue_M, 16},
};

}  // namespace

// The pointer carries no length, so callers must stop after kCount entries.
const SoundMessageInfo* SoundMessages::GetTable() { return kSoundMessageTable; }

// Searches in table order and makes a Symbol from each name on the way, so the cost grows with the
// table. An unknown id gives null, which callers must check.
const SoundMessageInfo* SoundMessages::Find(const Symbol& id) {
    for (const SoundMessageInfo& info : kSoundMessageTable) {
        if (Symbol(info.mpName) == id)
            return &info;
    }
    return nullptr;
}

}  // namespace SoundSystemInternal
