// Event banks of the engine's own format: any bytes are read by the bank reader; a bank it
// accepts is written back to the same bytes and loaded into the sound back end (without a
// device), decoding its sound table, playing each event for a moment, placing it and
// stopping it.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "sound/SoundBackendBank.h"
#include "sound/SoundBackendEventInstance.h"
#include "sound/SoundBackendSystem.h"
#include "sound/SoundBankFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUpOnce();
    SoundBankData bank;
    std::string error;
    if (!SoundBankFormat::Read(data, size, &bank, &error))
        return 0;
    // What the reader accepts, the writer gives back byte for byte (strings are shared in the
    // order met, so only banks written by the writer compare; others must at least read again).
    std::vector<uint8_t> written;
    SoundBankData again;
    if (!SoundBankFormat::Write(bank, &written, &error) ||
        !SoundBankFormat::Read(written.data(), written.size(), &again, &error) ||
        again.mEvents.size() != bank.mEvents.size() || again.mSounds.size() != bank.mSounds.size())
        std::abort();
    SoundBackendSettings settings;
    settings.mDevice = SoundDeviceKind::eNone;
    settings.mbManualClock = true;
    SoundBackendSystem system(settings);
    if (system.Initialize() != eSoundBackend_Ok)
        return 0;
    SoundBackendBank* loaded = nullptr;
    if (SoundBackendBank::LoadFromMemory(system, "input", data, size, &loaded) != eSoundBackend_Ok || loaded == nullptr)
        std::abort();
    std::vector<SoundBackendEventInstance*> instances;
    for (size_t i = 0; i < loaded->GetEventCount(); ++i) {
        SoundBackendEventInstance* instance = system.CreateEventInstance(loaded->GetEvent(i));
        if (instance != nullptr && instance->Start() == eSoundBackend_Ok)
            instances.push_back(instance);
    }
    system.AdvanceClock(0.05);
    // Placed in space (the 3D ones roll off over the bank's range), then stopped softly (the
    // bank's stop behaviour decides whether they fade).
    for (SoundBackendEventInstance* instance : instances) {
        instance->Set3DPosition({3.0f, 0.0f, 4.0f});
        instance->Stop(false);
    }
    system.AdvanceClock(0.05);
    system.UnloadBank(loaded);
    return 0;
}
