// Sound files and event banks as the sound back end reads them through the file bridge: any
// bytes are decoded by libsndfile (WAV, FLAC, Ogg Vorbis, Opus), whole and as a stream, or
// refused, and played on the back end without a device; the same bytes offered as an event
// bank are classified and refused.
#include <cstring>

#include "FuzzSupport.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendChannel.h"
#include "sound/SoundBackendSound.h"
#include "sound/SoundBackendSystem.h"

namespace {

struct FuzzSoundBytes {
    const uint8_t* mpData = nullptr;
    size_t mSize = 0;
};
FuzzSoundBytes gFuzzSoundInput;

struct FuzzSoundHandle {
    uint64_t mPosition = 0;
};

int32_t FuzzSoundOpen(const char*, uint64_t* pOutSize, void** pOutHandle) {
    *pOutSize = gFuzzSoundInput.mSize;
    *pOutHandle = new FuzzSoundHandle();
    return 0;
}
int32_t FuzzSoundClose(void* handle) {
    delete static_cast<FuzzSoundHandle*>(handle);
    return 0;
}
int32_t FuzzSoundRead(void* handle, void* buffer, uint32_t count, uint32_t* pOutRead) {
    FuzzSoundHandle* h = static_cast<FuzzSoundHandle*>(handle);
    const uint64_t left = h->mPosition < gFuzzSoundInput.mSize ? gFuzzSoundInput.mSize - h->mPosition : 0;
    const uint32_t n = static_cast<uint32_t>(left < count ? left : count);
    if (n > 0)
        std::memcpy(buffer, gFuzzSoundInput.mpData + h->mPosition, n);
    h->mPosition += n;
    *pOutRead = n;
    return n < count ? 16 : 0;
}
int32_t FuzzSoundSeek(void* handle, uint64_t position) {
    static_cast<FuzzSoundHandle*>(handle)->mPosition = position;
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    gFuzzSoundInput = {data, size};
    SoundBackendSettings settings;
    settings.mDevice = SoundDeviceKind::eNone;
    settings.mbManualClock = true;
    settings.mFiles.mpOpen = &FuzzSoundOpen;
    settings.mFiles.mpClose = &FuzzSoundClose;
    settings.mFiles.mpRead = &FuzzSoundRead;
    settings.mFiles.mpSeek = &FuzzSoundSeek;
    SoundBackendSystem system(settings);
    if (system.Initialize() != eSoundBackend_Ok)
        return 0;
    // Whole, looping round the file's own loop points and left at a cue point, and as a
    // looping stream.
    for (uint32_t mode : {0u, static_cast<uint32_t>(eSoundOpen_Loop),
                          static_cast<uint32_t>(eSoundOpen_Stream | eSoundOpen_Loop)}) {
        SoundBackendSound* sound = system.CreateSound("input", mode);
        const uint32_t id = sound != nullptr ? system.PlaySound(sound, nullptr, false) : 0;
        if (id != 0) {
            system.AdvanceClock(0.05);
            if (SoundBackendChannel* channel = system.FindChannel(id)) {
                uint64_t loopStart = 0;
                uint64_t loopEnd = 0;
                sound->GetLoopPoints(&loopStart, &loopEnd);
                channel->LeaveLoopAtNextSyncPoint(loopEnd + 1);
            }
            system.AdvanceClock(0.05);
        }
        system.ReleaseSound(sound);
    }
    SoundBackendBank* bank = nullptr;
    (void)SoundBackendBank::Load(system, "input", &bank);
    return 0;
}
